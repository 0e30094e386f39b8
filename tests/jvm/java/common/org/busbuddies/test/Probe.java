package org.busbuddies.test;

/** Test-only natives (libbusbuddies_probe.so) that read the running game. */
public final class Probe {
  private Probe() {}

  /** Vertical scale of the running screen layer. */
  public static native float screenScaleY();

  /** Top and bottom edges of the running screen layer, in design points. */
  public static native float screenTop();

  public static native float screenBottom();

  /** Class name of the running screen. */
  public static native String runningScreen();

  public static native boolean hasEnded();

  /** True when frames are drawn with GL (the host's context or a headless one). */
  public static native boolean drawsWithGL();

  public static native int notificationCount(String name);

  public static native int music();

  /** Warnings the engine logged since the probe was loaded, in order. */
  public static native String[] warnings();

  /** Game seconds since launch. */
  public static native double gameTime();

  /**
   * On the GL thread: blocks until the launch's pictures and sounds are decoded (or its wait gave up);
   * the next frame builds the title. True when all were decoded.
   */
  public static native boolean waitForLaunch();

  /** True while the launch waits for its decodes (frames are blank). */
  public static native boolean isLaunching();

  /** From the next frame on, game time advances 1/60 s a frame. */
  public static native void useFixedClock();

  /** Vertical scale of the running scene. */
  public static native float sceneScaleY();

  /** World box {x, y, w, h} of the first node with this tag in the running scene, or null. */
  public static native float[] boxOfTag(int tag);

  /** A read of the game's settings store, as the game reads it. */
  public static native float settingFloat(String key, float def);

  public static native boolean settingBool(String key);

  /** The engine's writable directory. */
  public static native String writablePath();

  /** On the GL thread: the viewport {x, y, w, h} the last frame drew into. */
  public static native int[] viewport();

  /** Screen frames drawn and frames not drawn again (the picture unchanged), since the start. */
  public static native int[] frames();

  /** GL thread: the pixel at (x, y) of the buffer frames are drawn into, 0xRRGGBBAA. */
  public static native int pixel(int x, int y);

  /** Runs one game-to-host request by name; true when the host had the method. */
  public static native boolean callHost(String request);

  /** On the GL thread: n effects of the file at once; how many got an id. */
  public static native int playEffects(String file, int n);

  /** Effect ids the Java audio backend counts as playing; -1 with another backend. */
  public static native int trackedEffects();
}
