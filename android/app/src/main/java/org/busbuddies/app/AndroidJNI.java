package org.busbuddies.app;

/** The game's bridge to the application: the share request and the two callbacks into the game. */
public final class AndroidJNI {
  private AndroidJNI() {}

  /**
   * The game saved the picture of the screen as fileName in the files
   * directory (Context.getFilesDir()); share it from there, then call
   * saveShareCallback().
   */
  public static void SaveImageAndroidJNI(String fileName) {}

  /** The room an advertisement banner needs, in percent of the height, as decimal text. */
  public static native void ScaleMyView(String n);

  public static native void saveShareCallback();
}
