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
 *
 * <p>As the platform's: the GL thread owns an EGL context, current while it
 * draws; onSurfaceCreated comes with every new context, onSurfaceChanged
 * after it and whenever the surface is made again or changes size (the
 * context kept); onPause releases the surface, and the context too unless
 * it is preserved; the view leaving its window ends the GL thread and its
 * context.
 */
public class GLSurfaceView extends SurfaceView {
  public interface Renderer {
    void onSurfaceCreated(GL10 gl, EGLConfig config);

    void onSurfaceChanged(GL10 gl, int width, int height);

    void onDrawFrame(GL10 gl);
  }

  public interface EGLConfigChooser {
    EGLConfig chooseConfig(javax.microedition.khronos.egl.EGL10 egl, javax.microedition.khronos.egl.EGLDisplay display);
  }

  /** The largest surface a test asks for: the context's own size. */
  private static final int MAX_SIDE = 1024;
  private static final int EXIT = -1;

  private static int simWidth = 160, simHeight = 120;
  private static boolean simPreservedConfigs = true;

  /** Whether the device of views made later has configs whose swap preserves the buffer (most do). */
  public static void simPreservedSwapConfigs(boolean offered) {
    simPreservedConfigs = offered;
  }

  /** The surface size of views made later. */
  public static void simSurfaceSize(int width, int height) {
    simWidth = width;
    simHeight = height;
  }

  private volatile int width = simWidth, height = simHeight;
  private final List<Runnable> events = new ArrayList<>();
  private final BlockingQueue<Integer> turns = new ArrayBlockingQueue<>(1);
  private final BlockingQueue<Object> done = new ArrayBlockingQueue<>(1);
  private Renderer renderer;
  private Thread glThread;
  private volatile boolean paused, contextLost, detached;
  private boolean preserveOnPause;
  private int clientVersion;
  private EGLConfigChooser chooser;
  private final SimEglConfigs eglConfigs = new SimEglConfigs(simPreservedConfigs);
  // GL thread only.
  private long context;
  private boolean hasSurface;
  private int drawnWidth, drawnHeight;
  private int contexts;

  public GLSurfaceView(Context context) {
    super(context);
  }

  public void setEGLContextClientVersion(int version) {
    clientVersion = version;
  }

  public void setPreserveEGLContextOnPause(boolean preserveOnPause) {
    this.preserveOnPause = preserveOnPause;
  }

  public boolean getPreserveEGLContextOnPause() {
    return preserveOnPause;
  }

  public void setEGLConfigChooser(EGLConfigChooser configChooser) {
    if (renderer != null) throw new IllegalStateException("setRenderer has already been called for this instance.");
    chooser = configChooser;
  }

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

  @Override
  protected void onDetachedFromWindow() {
    super.onDetachedFromWindow();
    detached = true;
    try {
      turns.put(EXIT);
      done.take();
      glThread.join();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  // --- The test's handles ----------------------------------------------------------

  /** The EGL context is lost: the next turn makes a new one. */
  public void simLoseContext() {
    contextLost = true;
  }

  /** The surface takes a new size (split screen, a rotation); the context stays. */
  public void simResize(int w, int h) {
    if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) throw new IllegalArgumentException(w + "x" + h);
    width = w;
    height = h;
  }

  public Thread simGlThread() {
    return glThread;
  }

  /** Contexts this view's GL thread made so far. */
  public int simContexts() {
    return contexts;
  }

  public void simFrames(int n) throws InterruptedException {
    if (detached) throw new IllegalStateException("the view has left its window: its GL thread has ended");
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
        if (n == EXIT) {
          releaseContext();
          done.add(result);
          return;
        }
        for (int i = 0; i < n; i++) turn();
      } catch (Throwable t) {
        result = t;
      }
      done.add(result);
    }
  }

  private void releaseContext() {
    if (context != 0) SimEgl.destroy(context);
    context = 0;
    hasSurface = false;
  }

  private void turn() {
    List<Runnable> now;
    synchronized (events) {
      now = new ArrayList<>(events);
      events.clear();
    }
    for (Runnable r : now) r.run();
    if (paused) {
      hasSurface = false;
      if (!preserveOnPause) releaseContext();
      return;
    }
    if (contextLost) {
      contextLost = false;
      releaseContext();
    }
    boolean created = false;
    if (context == 0) {
      // As the platform's GL thread: the config is chosen for every new
      // context, and the surface's swap is the config's.
      EGLConfig config =
          chooser != null ? chooser.chooseConfig(eglConfigs, SimEglConfigs.DISPLAY) : eglConfigs.defaultConfig();
      if (config == null) throw new IllegalArgumentException("No config chosen");
      if (!(config instanceof SimEglConfigs.Config)) throw new IllegalArgumentException("not one of the device's configs");
      context = SimEgl.create(MAX_SIDE, MAX_SIDE, ((SimEglConfigs.Config) config).preservesSwap());
      if (context == 0) throw new IllegalStateException("no EGL context");
      contexts++;
      created = true;
      renderer.onSurfaceCreated(null, config);
    }
    int w = width, h = height;
    if (created || !hasSurface || w != drawnWidth || h != drawnHeight) {
      hasSurface = true;
      drawnWidth = w;
      drawnHeight = h;
      renderer.onSurfaceChanged(null, w, h);
    }
    renderer.onDrawFrame(null);
    SimEgl.swap(context);
  }
}
