package javax.microedition.khronos.egl;

/** The EGL 1.0 calls a config chooser makes, with the platform's constants. */
public interface EGL10 {
  int EGL_ALPHA_SIZE = 0x3021;
  int EGL_BLUE_SIZE = 0x3022;
  int EGL_GREEN_SIZE = 0x3023;
  int EGL_RED_SIZE = 0x3024;
  int EGL_DEPTH_SIZE = 0x3025;
  int EGL_STENCIL_SIZE = 0x3026;
  int EGL_SURFACE_TYPE = 0x3033;
  int EGL_NONE = 0x3038;
  int EGL_WINDOW_BIT = 0x0004;

  boolean eglChooseConfig(EGLDisplay display, int[] attrib_list, EGLConfig[] configs, int config_size, int[] num_config);

  boolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, int attribute, int[] value);
}
