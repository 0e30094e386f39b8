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

  /** Runs one game-to-host request by name; true when the host had the method. */
  public static native boolean callHost(String request);
}
