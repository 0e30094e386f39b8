package android.opengl;

/**
 * The stand-in GL thread's EGL: a GLES 2 context of its own, headless, made
 * current on the calling thread (natives in the test's probe library). One
 * context draws surfaces up to its size, so a size change keeps it.
 */
final class SimEgl {
  static {
    System.loadLibrary("busbuddies_probe");
  }

  private SimEgl() {}

  /**
   * A new context of at most width x height, current on this thread; 0 when
   * none can be had. Its swap keeps the picture when swapPreserves, else
   * leaves the buffer magenta.
   */
  static native long create(int width, int height, boolean swapPreserves);

  /** Releases the context (current on this thread). */
  static native void destroy(long context);

  /** Ends a frame (the swap). */
  static native void swap(long context);
}
