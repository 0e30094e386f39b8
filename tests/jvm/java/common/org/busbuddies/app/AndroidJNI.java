package org.busbuddies.app;

import java.nio.file.Files;
import java.nio.file.Path;
import org.busbuddies.test.HostLog;

public final class AndroidJNI {
  /** Where the host expects the game's files; when set, the share request logs whether the picture is there. */
  public static volatile Path filesDir;
  /** What the app does after logging the request (the full app shares the picture). */
  public static volatile Runnable share;

  private AndroidJNI() {}

  public static void SaveImageAndroidJNI(String fileName) {
    HostLog.add("SaveImageAndroidJNI:" + fileName);
    Path dir = filesDir;
    if (dir != null) HostLog.add("picture:" + (Files.isRegularFile(dir.resolve(fileName)) ? "written" : "absent"));
    Runnable r = share;
    if (r != null) r.run();
  }

  public static native void ScaleMyView(String n);

  public static native void saveShareCallback();
}
