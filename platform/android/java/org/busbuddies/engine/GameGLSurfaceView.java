package org.busbuddies.engine;

import android.content.Context;
import android.opengl.GLSurfaceView;
import android.view.KeyEvent;
import android.view.MotionEvent;
import javax.microedition.khronos.egl.EGL10;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.egl.EGLDisplay;

/**
 * The game's GL surface: GLES 2, the renderer, and every input and lifecycle
 * event handed to the GL thread in the order it came. The back key goes to
 * the game only while the game takes it (not during the launch's blank
 * frames, not after the end): otherwise it is the platform's.
 */
public class GameGLSurfaceView extends GLSurfaceView {
  private static final TouchRouter touches = new TouchRouter();

  private final GameLoop loop;

  /**
   * onGameEnded runs on the GL thread when the game has ended; backKeyOwner
   * hears on the GL thread when the back key becomes the game's or stops
   * being it (may be null).
   */
  public GameGLSurfaceView(Context context, final Runnable onGameEnded, GameLoop.BackKeyOwner backKeyOwner) {
    super(context);
    loop =
        new GameLoop(
            GameRenderer.NATIVES,
            new Runnable() {
              @Override
              public void run() {
                // A later game starts as a new process would: one finger.
                touches.setMultiTouch(false);
                if (onGameEnded != null) onGameEnded.run();
              }
            },
            backKeyOwner);
    setEGLContextClientVersion(2);
    setEGLConfigChooser(new PreservedSwapConfigChooser());
    setPreserveEGLContextOnPause(true);
    setRenderer(new GameRenderer(loop));
    setFocusableInTouchMode(true);
  }

  /**
   * GLES 2 window configs of 8-bit red, green and blue whose swap can keep
   * the colour buffer (EGL_SWAP_BEHAVIOR_PRESERVED_BIT): on such a surface
   * the game leaves a frame undrawn when its picture has not changed, the
   * buffer presented still holding the last one. Where the device has none,
   * the config GLSurfaceView takes by default (8-bit red, green and blue, a
   * 16-bit depth buffer), and every frame is drawn.
   */
  static final class PreservedSwapConfigChooser implements GLSurfaceView.EGLConfigChooser {
    // EGL 1.4's names (EGL14, API level 17), not in EGL10.
    private static final int EGL_RENDERABLE_TYPE = 0x3040;
    private static final int EGL_OPENGL_ES2_BIT = 0x0004;
    private static final int EGL_SWAP_BEHAVIOR_PRESERVED_BIT = 0x0400;

    @Override
    public EGLConfig chooseConfig(EGL10 egl, EGLDisplay display) {
      EGLConfig config =
          choose(egl, display, EGL10.EGL_WINDOW_BIT | EGL_SWAP_BEHAVIOR_PRESERVED_BIT, 0);
      if (config == null) config = choose(egl, display, EGL10.EGL_WINDOW_BIT, 16);
      if (config == null) throw new IllegalArgumentException("No config chosen");
      return config;
    }

    /** The first config with exactly 8-bit red, green and blue, else the first of at least that; null for none. */
    private static EGLConfig choose(EGL10 egl, EGLDisplay display, int surfaceType, int depth) {
      final int[] attribs = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL10.EGL_SURFACE_TYPE, surfaceType,
        EGL10.EGL_RED_SIZE, 8,
        EGL10.EGL_GREEN_SIZE, 8,
        EGL10.EGL_BLUE_SIZE, 8,
        EGL10.EGL_DEPTH_SIZE, depth,
        EGL10.EGL_NONE
      };
      final int[] count = new int[1];
      if (!egl.eglChooseConfig(display, attribs, null, 0, count) || count[0] <= 0) return null;
      final EGLConfig[] configs = new EGLConfig[count[0]];
      if (!egl.eglChooseConfig(display, attribs, configs, configs.length, count) || count[0] <= 0) return null;
      final int[] value = new int[1];
      for (int i = 0; i < count[0]; i++) {
        if (configs[i] == null) continue;
        if (size(egl, display, configs[i], EGL10.EGL_RED_SIZE, value) == 8
            && size(egl, display, configs[i], EGL10.EGL_GREEN_SIZE, value) == 8
            && size(egl, display, configs[i], EGL10.EGL_BLUE_SIZE, value) == 8) return configs[i];
      }
      return configs[0];
    }

    private static int size(EGL10 egl, EGLDisplay display, EGLConfig config, int attribute, int[] value) {
      return egl.eglGetConfigAttrib(display, config, attribute, value) ? value[0] : -1;
    }
  }

  /** The game asks for every finger (Drive Bus, Bus Race). */
  public static void multitouchon() {
    touches.setMultiTouch(true);
  }

  public static void multitouchoff() {
    touches.setMultiTouch(false);
  }

  public static boolean isMultiTouchOn() {
    return touches.isMultiTouch();
  }

  @Override
  public boolean onTouchEvent(MotionEvent event) {
    final int n = event.getPointerCount();
    final int[] ids = new int[n];
    final float[] xs = new float[n], ys = new float[n];
    for (int i = 0; i < n; i++) {
      ids[i] = event.getPointerId(i);
      xs[i] = event.getX(i);
      ys[i] = event.getY(i);
    }
    final int action = event.getActionMasked(), index = event.getActionIndex();
    queueEvent(
        new Runnable() {
          @Override
          public void run() {
            touches.route(action, index, ids, xs, ys, loop.natives());
          }
        });
    return true;
  }

  /** Whether the back key now goes to the game. */
  public boolean gameTakesBackKey() {
    return loop.takesBackKey();
  }

  /** Hands one back key to the game (GL thread). */
  public void sendBackKey() {
    queueEvent(
        new Runnable() {
          @Override
          public void run() {
            loop.natives().keyDown(KeyEvent.KEYCODE_BACK);
          }
        });
  }

  @Override
  public boolean onKeyDown(int keyCode, KeyEvent event) {
    if (keyCode != KeyEvent.KEYCODE_BACK || !gameTakesBackKey()) return super.onKeyDown(keyCode, event);
    sendBackKey();
    return true;
  }

  /** Pause reaches the game before the GL thread stops drawing. */
  @Override
  public void onPause() {
    queueEvent(
        new Runnable() {
          @Override
          public void run() {
            loop.pause();
          }
        });
    super.onPause();
  }

  @Override
  public void onResume() {
    super.onResume();
    queueEvent(
        new Runnable() {
          @Override
          public void run() {
            loop.resume();
          }
        });
  }
}
