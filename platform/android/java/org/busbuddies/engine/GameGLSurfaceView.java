package org.busbuddies.engine;

import android.content.Context;
import android.opengl.GLSurfaceView;
import android.view.KeyEvent;
import android.view.MotionEvent;

/**
 * The game's GL surface: GLES 2, the renderer, and every input and lifecycle
 * event handed to the GL thread in the order it came.
 */
public class GameGLSurfaceView extends GLSurfaceView {
  private static final TouchRouter touches = new TouchRouter();

  private final GameLoop loop;

  public GameGLSurfaceView(Context context, Runnable onGameEnded) {
    super(context);
    loop = new GameLoop(GameRenderer.NATIVES, onGameEnded);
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
    queueEvent(() -> touches.route(action, index, ids, xs, ys, loop.natives()));
    return true;
  }

  @Override
  public boolean onKeyDown(int keyCode, KeyEvent event) {
    if (keyCode != KeyEvent.KEYCODE_BACK) return super.onKeyDown(keyCode, event);
    queueEvent(() -> loop.natives().keyDown(keyCode));
    return true;
  }

  /** Pause reaches the game before the GL thread stops drawing. */
  @Override
  public void onPause() {
    queueEvent(loop::pause);
    super.onPause();
  }

  @Override
  public void onResume() {
    super.onResume();
    queueEvent(loop::resume);
  }
}
