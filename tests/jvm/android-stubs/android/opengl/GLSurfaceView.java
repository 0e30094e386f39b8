package android.opengl;

import android.content.Context;
import android.view.SurfaceView;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

/**
 * Its own GL thread, as on a device, but stepped by the test: simFrames(n)
 * lets the thread run n turns (queued events first, then a frame unless
 * paused) and waits for them.
 */
public class GLSurfaceView extends SurfaceView {
  public interface Renderer {
    void onSurfaceCreated(GL10 gl, EGLConfig config);

    void onSurfaceChanged(GL10 gl, int width, int height);

    void onDrawFrame(GL10 gl);
  }

  private static int simWidth = 160, simHeight = 120;

  /** The surface size of views made later. */
  public static void simSurfaceSize(int width, int height) {
    simWidth = width;
    simHeight = height;
  }

  private final int width = simWidth, height = simHeight;
  private final List<Runnable> events = new ArrayList<>();
  private final BlockingQueue<Integer> turns = new ArrayBlockingQueue<>(1);
  private final BlockingQueue<Object> done = new ArrayBlockingQueue<>(1);
  private Renderer renderer;
  private Thread glThread;
  private volatile boolean paused, contextLost = true;
  private int clientVersion;

  public GLSurfaceView(Context context) {
    super(context);
  }

  public void setEGLContextClientVersion(int version) {
    clientVersion = version;
  }

  public void setPreserveEGLContextOnPause(boolean preserveOnPause) {}

  public void setRenderer(Renderer r) {
    if (renderer != null) throw new IllegalStateException("setRenderer has already been called for this instance.");
    if (clientVersion != 2) throw new IllegalStateException("the game needs a GLES 2 context");
    renderer = r;
    glThread = new Thread(this::glLoop, "GLThread");
    glThread.setDaemon(true);
    glThread.start();
  }

  public void queueEvent(Runnable r) {
    if (r == null) throw new IllegalArgumentException("r must not be null");
    synchronized (events) {
      events.add(r);
    }
  }

  public void onPause() {
    paused = true;
  }

  public void onResume() {
    paused = false;
  }

  /** The EGL context is lost: the next turn makes a new one. */
  public void simLoseContext() {
    contextLost = true;
  }

  public Thread simGlThread() {
    return glThread;
  }

  public void simFrames(int n) throws InterruptedException {
    turns.put(n);
    Object r = done.take();
    if (r instanceof Throwable) throw new AssertionError("GL thread failed", (Throwable) r);
  }

  private void glLoop() {
    while (true) {
      int n;
      try {
        n = turns.take();
      } catch (InterruptedException e) {
        return;
      }
      Object result = "ok";
      try {
        for (int i = 0; i < n; i++) turn();
      } catch (Throwable t) {
        result = t;
      }
      done.add(result);
    }
  }

  private void turn() {
    List<Runnable> now;
    synchronized (events) {
      now = new ArrayList<>(events);
      events.clear();
    }
    for (Runnable r : now) r.run();
    if (paused) return;
    if (contextLost) {
      contextLost = false;
      renderer.onSurfaceCreated(null, null);
      renderer.onSurfaceChanged(null, width, height);
    }
    renderer.onDrawFrame(null);
  }
}
