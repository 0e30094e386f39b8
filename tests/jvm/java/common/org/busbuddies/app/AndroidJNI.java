package org.busbuddies.app;

import java.nio.file.Files;
import java.nio.file.Path;
import org.busbuddies.test.HostLog;

public final class AndroidJNI {
  /** Where the host expects the game's files; when set, the share request logs whether the picture is there. */
  public static volatile Path filesDir;

  private AndroidJNI() {}

  public static void SaveImageAndroidJNI(String fileName) {
    HostLog.add("SaveImageAndroidJNI:" + fileName);
    Path dir = filesDir;
    if (dir != null) HostLog.add("picture:" + (Files.isRegularFile(dir.resolve(fileName)) ? "written" : "absent"));
  }

  public static native void ScaleMyView(String n);

  public static native void saveShareCallback();
}
