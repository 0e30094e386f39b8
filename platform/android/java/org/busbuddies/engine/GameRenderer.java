package org.busbuddies.engine;

import android.opengl.GLSurfaceView;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

/** The GL surface's renderer: the game library's natives, driven by a GameLoop. */
public final class GameRenderer implements GLSurfaceView.Renderer {
  /** The natives as the loop and the touch router call them. */
  public static final GameLoop.Natives NATIVES =
      new GameLoop.Natives() {
        @Override
        public void init(int width, int height) {
          nativeInit(width, height);
        }

        @Override
        public void resize(int width, int height) {
          nativeResize(width, height);
        }

        @Override
        public void render() {
          nativeRender();
        }

        @Override
        public void pause() {
          nativeOnPause();
        }

        @Override
        public void resume() {
          nativeOnResume();
        }

        @Override
        public void touchesBegin(int id, float x, float y) {
          nativeTouchesBegin(id, x, y);
        }

        @Override
        public void touchesMove(int[] ids, float[] xs, float[] ys) {
          nativeTouchesMove(ids, xs, ys);
        }

        @Override
        public void touchesEnd(int id, float x, float y) {
          nativeTouchesEnd(id, x, y);
        }

        @Override
        public void touchesCancel(int[] ids, float[] xs, float[] ys) {
          nativeTouchesCancel(ids, xs, ys);
        }

        @Override
        public boolean keyDown(int keyCode) {
          return nativeKeyDown(keyCode);
        }

        @Override
        public boolean hasEnded() {
          return nativeHasEnded();
        }

        @Override
        public boolean takesBackKey() {
          return nativeTakesBackKey();
        }
      };

  private final GameLoop loop;

  public GameRenderer(GameLoop loop) {
    this.loop = loop;
  }

  @Override
  public void onSurfaceCreated(GL10 gl, EGLConfig config) {
    loop.surfaceCreated();
  }

  @Override
  public void onSurfaceChanged(GL10 gl, int width, int height) {
    loop.surfaceChanged(width, height);
  }

  @Override
  public void onDrawFrame(GL10 gl) {
    loop.drawFrame();
  }

  // Touch coordinates in surface pixels, origin top left. The library
  // registers these when it loads.
  public static native void nativeInit(int width, int height);

  public static native void nativeResize(int width, int height);

  public static native void nativeRender();

  public static native void nativeOnPause();

  public static native void nativeOnResume();

  public static native void nativeTouchesBegin(int id, float x, float y);

  public static native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);

  public static native void nativeTouchesEnd(int id, float x, float y);

  public static native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);

  public static native boolean nativeKeyDown(int keyCode);

  public static native boolean nativeHasEnded();

  public static native boolean nativeTakesBackKey();
}
