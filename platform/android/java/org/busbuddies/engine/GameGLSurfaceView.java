package org.busbuddies.engine;

import android.content.Context;
import android.opengl.GLSurfaceView;
import android.view.KeyEvent;
import android.view.MotionEvent;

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
    setPreserveEGLContextOnPause(true);
    setRenderer(new GameRenderer(loop));
    setFocusableInTouchMode(true);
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
