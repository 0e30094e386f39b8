package org.busbuddies.app;

import org.busbuddies.test.HostLog;

public final class AndroidJNI {
  private AndroidJNI() {}

  public static void SaveImageAndroidJNI(String fileName) {
    HostLog.add("SaveImageAndroidJNI:" + fileName);
  }

  public static native void ScaleMyView(String n);

  public static native void saveShareCallback();
}
