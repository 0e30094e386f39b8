package android.opengl;

import java.util.ArrayList;
import java.util.List;
import javax.microedition.khronos.egl.EGL10;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.egl.EGLDisplay;

/**
 * The stand-in device's EGL configs, as a config chooser sees them through
 * EGL10: eglChooseConfig keeps those with at least the sizes asked for and
 * every bit of the masks asked for (EGL_SURFACE_TYPE, EGL_RENDERABLE_TYPE),
 * in the device's order; an unknown attribute fails the call, as on a device.
 */
final class SimEglConfigs implements EGL10 {
  static final int EGL_RENDERABLE_TYPE = 0x3040;
  static final int EGL_OPENGL_ES2_BIT = 0x0004;
  static final int EGL_SWAP_BEHAVIOR_PRESERVED_BIT = 0x0400;
  static final EGLDisplay DISPLAY = new EGLDisplay() {};

  static final class Config extends EGLConfig {
    final int red, green, blue, alpha, depth, stencil, surfaceType, renderableType;

    Config(int red, int green, int blue, int alpha, int depth, int surfaceType) {
      this.red = red;
      this.green = green;
      this.blue = blue;
      this.alpha = alpha;
      this.depth = depth;
      this.stencil = 0;
      this.surfaceType = surfaceType;
      this.renderableType = EGL_OPENGL_ES2_BIT;
    }

    int get(int attribute) {
      switch (attribute) {
        case EGL_RED_SIZE: return red;
        case EGL_GREEN_SIZE: return green;
        case EGL_BLUE_SIZE: return blue;
        case EGL_ALPHA_SIZE: return alpha;
        case EGL_DEPTH_SIZE: return depth;
        case EGL_STENCIL_SIZE: return stencil;
        case EGL_SURFACE_TYPE: return surfaceType;
        case EGL_RENDERABLE_TYPE: return renderableType;
        default: return -1;
      }
    }

    boolean preservesSwap() {
      return (surfaceType & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0;
    }
  }

  private final List<Config> configs = new ArrayList<>();

  /** A device's configs: RGB565 and RGBA8888 window configs, the latter with a preserving swap when `preserved`. */
  SimEglConfigs(boolean preserved) {
    configs.add(new Config(5, 6, 5, 0, 16, EGL_WINDOW_BIT));
    configs.add(new Config(8, 8, 8, 8, 16, EGL_WINDOW_BIT));
    configs.add(new Config(8, 8, 8, 8, 24, EGL_WINDOW_BIT));
    if (preserved) configs.add(new Config(8, 8, 8, 8, 0, EGL_WINDOW_BIT | EGL_SWAP_BEHAVIOR_PRESERVED_BIT));
  }

  /** The config GLSurfaceView takes without a chooser of the app's: RGB888 or more, a 16-bit depth buffer. */
  Config defaultConfig() {
    for (Config c : configs)
      if (c.red == 8 && c.green == 8 && c.blue == 8 && c.depth >= 16) return c;
    return configs.get(0);
  }

  @Override
  public boolean eglChooseConfig(EGLDisplay display, int[] attribs, EGLConfig[] out, int size, int[] count) {
    if (display != DISPLAY || attribs == null || count == null || count.length < 1) return false;
    List<Config> found = new ArrayList<>(configs);
    int i = 0;
    for (; i + 1 < attribs.length && attribs[i] != EGL_NONE; i += 2) {
      final int attribute = attribs[i], wanted = attribs[i + 1];
      final boolean mask = attribute == EGL_SURFACE_TYPE || attribute == EGL_RENDERABLE_TYPE;
      if (new Config(0, 0, 0, 0, 0, 0).get(attribute) < 0) return false;  // EGL_BAD_ATTRIBUTE
      found.removeIf(c -> mask ? (c.get(attribute) & wanted) != wanted : c.get(attribute) < wanted);
    }
    if (i >= attribs.length || attribs[i] != EGL_NONE) return false;  // not ended by EGL_NONE
    int n = 0;
    if (out != null)
      for (; n < Math.min(size, found.size()); n++) out[n] = found.get(n);
    count[0] = out == null ? found.size() : n;
    return true;
  }

  @Override
  public boolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, int attribute, int[] value) {
    if (display != DISPLAY || !(config instanceof Config) || !configs.contains(config)) return false;
    final int v = ((Config) config).get(attribute);
    if (v < 0) return false;
    value[0] = v;
    return true;
  }
}
