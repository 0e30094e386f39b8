package android.os;

public class Build {
  public static class VERSION {
    /** The device's API level: -Dbb.sdk (35 unless set), one per test JVM. */
    public static final int SDK_INT = Integer.getInteger("bb.sdk", 35);
  }
}
