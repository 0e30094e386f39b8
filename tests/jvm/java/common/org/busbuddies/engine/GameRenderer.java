package org.busbuddies.engine;

/** The engine's renderer natives; touch coordinates in surface pixels, origin top left. */
public final class GameRenderer {
  private GameRenderer() {}

  public static native void nativeInit(int width, int height);

  public static native void nativeRender();

  public static native void nativeOnPause();

  public static native void nativeOnResume();

  public static native void nativeTouchesBegin(int id, float x, float y);

  public static native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);

  public static native void nativeTouchesEnd(int id, float x, float y);

  public static native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);

  public static native boolean nativeKeyDown(int keyCode);
}
