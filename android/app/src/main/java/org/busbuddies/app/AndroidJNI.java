package org.busbuddies.app;

import org.busbuddies.engine.GameActivity;

/** The game's bridge to the application: the share request and the two callbacks into the game. */
public final class AndroidJNI {
  private AndroidJNI() {}

  /**
   * The game saved the picture of the screen as fileName (JPEG data) in the
   * files directory: offer it to other apps through the share sheet (the
   * FileProvider of the manifest serves it), then tell the game. GL thread.
   */
  public static void SaveImageAndroidJNI(String fileName) {
    Runnable done =
        new Runnable() {
          @Override
          public void run() {
            saveShareCallback();
          }
        };
    if (!GameActivity.shareFromFilesDir(fileName, "image/jpeg", done)) saveShareCallback();
  }

  /** The room an advertisement banner needs, in percent of the height, as decimal text. */
  public static native void ScaleMyView(String n);

  public static native void saveShareCallback();
}
