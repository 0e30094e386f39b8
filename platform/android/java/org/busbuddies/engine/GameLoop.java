package org.busbuddies.engine;

/**
 * What the renderer does on the GL thread: initialise the game when a GL
 * context is new (the first one launches the game, later ones restore its GL
 * state), hand every size change of the surface over, draw at most 60 frames
 * a second, hand pause and resume over, and follow whether the back key is
 * the game's.
 */
public final class GameLoop {
  /** The game library's entry points (GameRenderer's natives). */
  public interface Natives {
    void init(int width, int height);

    /** The surface has a new size; the GL context is the same. */
    void resize(int width, int height);

    void render();

    void pause();

    void resume();

    void touchesBegin(int id, float x, float y);

    void touchesMove(int[] ids, float[] xs, float[] ys);

    void touchesEnd(int id, float x, float y);

    void touchesCancel(int[] ids, float[] xs, float[] ys);

    boolean keyDown(int keyCode);

    boolean hasEnded();

    /** Whether the game takes the back key now (false while launching and after the end). */
    boolean takesBackKey();
  }

  /** Told, on the GL thread, when the back key becomes the game's or stops being it. */
  public interface BackKeyOwner {
    void changed(boolean gameTakesBack);
  }

  /** Time in nanoseconds and a wait; the real one sleeps. */
  public interface Clock {
    long nanoTime();

    void waitNanos(long nanos) throws InterruptedException;
  }

  public static final Clock SYSTEM_CLOCK =
      new Clock() {
        @Override
        public long nanoTime() {
          return System.nanoTime();
        }

        @Override
        public void waitNanos(long nanos) throws InterruptedException {
          Thread.sleep(nanos / 1_000_000, (int) (nanos % 1_000_000));
        }
      };

  public static final long FRAME_NANOS = 1_000_000_000L / 60;

  private static volatile Clock clock = SYSTEM_CLOCK;

  /** The clock of every loop made later (a host or test that steps time itself). */
  public static void setClock(Clock c) {
    clock = c == null ? SYSTEM_CLOCK : c;
  }

  private final Natives natives;
  private final Runnable onEnded;
  private final BackKeyOwner backKeyOwner;
  private final Clock frameClock = clock;
  private boolean freshContext = false;
  private boolean initialised = false;
  private boolean ended = false;
  private volatile boolean takesBack = false;
  private int width = -1, height = -1;
  private long nextFrame = Long.MIN_VALUE;

  /** onEnded runs once, on the GL thread, when the game has ended. */
  public GameLoop(Natives natives, Runnable onEnded) {
    this(natives, onEnded, null);
  }

  public GameLoop(Natives natives, Runnable onEnded, BackKeyOwner backKeyOwner) {
    this.natives = natives;
    this.onEnded = onEnded;
    this.backKeyOwner = backKeyOwner;
  }

  public Natives natives() {
    return natives;
  }

  public void surfaceCreated() {
    freshContext = true;
  }

  /**
   * A new context initialises the game at the surface's size; a size change
   * without one (split screen, a rotation the activity keeps) resizes it.
   * Nothing after the game has ended.
   */
  public void surfaceChanged(int width, int height) {
    if (ended) return;
    boolean sizeChanged = width != this.width || height != this.height;
    this.width = width;
    this.height = height;
    if (freshContext) {
      freshContext = false;
      initialised = true;
      natives.init(width, height);
    } else if (initialised && sizeChanged) {
      natives.resize(width, height);
    }
  }

  /** Whether a back key now goes to the game (any thread). */
  public boolean takesBackKey() {
    return takesBack;
  }

  private void followBackKey() {
    boolean now = !ended && natives.takesBackKey();
    if (now == takesBack) return;
    takesBack = now;
    if (backKeyOwner != null) backKeyOwner.changed(now);
  }

  public void drawFrame() {
    if (!initialised || ended) return;
    long wait = waitBeforeFrame(frameClock.nanoTime());
    if (wait > 0) {
      try {
        frameClock.waitNanos(wait);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    natives.render();
    if (natives.hasEnded()) ended = true;
    followBackKey();
    if (ended && onEnded != null) onEnded.run();
  }

  /**
   * How long to wait at `now` before the next frame so frames come at most
   * every 1/60 s; a frame that is late starts the count again, so a slow
   * frame is not followed by a burst.
   */
  long waitBeforeFrame(long now) {
    if (nextFrame == Long.MIN_VALUE || now - nextFrame > FRAME_NANOS) {
      nextFrame = now + FRAME_NANOS;
      return 0;
    }
    long wait = Math.max(0, nextFrame - now);
    nextFrame += FRAME_NANOS;
    return wait;
  }

  /**
   * Handed over even before this loop's first context: an activity made
   * again resumes a game that its predecessor paused (the library ignores
   * both before its launch).
   */
  public void pause() {
    natives.pause();
  }

  public void resume() {
    natives.resume();
  }
}
