package android.media;

import android.content.res.AssetFileDescriptor;
import android.os.Handler;
import android.os.Looper;
import java.io.FileDescriptor;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;

/**
 * The player's state machine as documented: Idle, Initialized, Prepared,
 * Started, Paused, Stopped, PlaybackCompleted, Error and End. A call in a
 * state where it is not valid throws IllegalStateException; except right
 * after construction it also moves the player to Error and reports the error
 * (what -38) to the error listener. Callbacks come on the Looper of the
 * thread that made the player, which must have one once a listener is set;
 * every call must come from that thread (the platform's player is not thread
 * safe: here such a call throws an AssertionError, so a test sees it).
 * Playback time is the test's: simAdvance.
 */
public class MediaPlayer {
  public interface OnErrorListener {
    boolean onError(MediaPlayer mp, int what, int extra);
  }

  public interface OnCompletionListener {
    void onCompletion(MediaPlayer mp);
  }

  public static final int MEDIA_ERROR_UNKNOWN = 1;
  public static final int MEDIA_ERROR_SERVER_DIED = 100;

  private enum State { IDLE, INITIALIZED, PREPARED, STARTED, PAUSED, STOPPED, COMPLETED, ERROR, END }

  private static final List<String> simCalls = new ArrayList<>();
  private static final List<MediaPlayer> simLive = new ArrayList<>();

  /** What every player was asked, in order ("start ZBR_MainScreen.mp3 loop", "volume 0.0", "pause", ...). */
  public static synchronized List<String> simCalls() {
    return new ArrayList<>(simCalls);
  }

  private static synchronized void log(String call) {
    simCalls.add(call);
  }

  /** The files of the players not yet released, with their state ("ZBR_MainScreen.mp3 STARTED"). */
  public static synchronized List<String> simPlayers() {
    List<String> out = new ArrayList<>();
    for (MediaPlayer p : simLive) out.add(p.file + " " + p.state);
    return out;
  }

  /**
   * Playback goes on for this many seconds: a started player that is not
   * looping completes at its sound's end (reported on its thread).
   */
  public static void simAdvance(double seconds) {
    List<MediaPlayer> live;
    synchronized (MediaPlayer.class) {
      live = new ArrayList<>(simLive);
    }
    for (MediaPlayer p : live) p.advance(seconds);
  }

  /** Every started or paused player fails as a lost media server makes it (reported on its thread). */
  public static void simFailAll() {
    List<MediaPlayer> live;
    synchronized (MediaPlayer.class) {
      live = new ArrayList<>(simLive);
    }
    for (MediaPlayer p : live) p.fail();
  }

  private final Thread owner = Thread.currentThread();
  private final Handler handler = Looper.myLooper() == null ? null : new Handler(Looper.myLooper());
  private State state = State.IDLE;
  private boolean wasReset;
  private String file;
  private SimAudio audio;
  private boolean looping;
  private double position;
  private OnErrorListener errorListener;
  private OnCompletionListener completionListener;

  public MediaPlayer() {
    synchronized (MediaPlayer.class) {
      simLive.add(this);
    }
  }

  private void onOwnerThread() {
    if (Thread.currentThread() != owner)
      throw new AssertionError("MediaPlayer made on " + owner.getName() + " used on " + Thread.currentThread().getName());
  }

  /** A call in a state it is not valid in. */
  private IllegalStateException invalid(String call) {
    if (state == State.END) return new IllegalStateException(call + " after release");
    if (state == State.IDLE && !wasReset) return new IllegalStateException(call + " in the Idle state");
    State was = state;
    if (state != State.ERROR) {
      state = State.ERROR;
      report(-38, 0);
    }
    return new IllegalStateException(call + " in state " + was);
  }

  private void check(String call, State... valid) {
    onOwnerThread();
    for (State s : valid) if (state == s) return;
    throw invalid(call);
  }

  private void report(int what, int extra) {
    if (handler == null) return;
    handler.post(() -> {
      boolean handled = errorListener != null && errorListener.onError(this, what, extra);
      if (!handled && completionListener != null) completionListener.onCompletion(this);
    });
  }

  private void advance(double seconds) {
    post(() -> {
      if (state != State.STARTED || looping || audio == null) return;
      position += seconds;
      if (position + 1e-9 < audio.seconds()) return;
      position = audio.seconds();
      state = State.COMPLETED;
      log("completed " + file);
      if (completionListener != null) completionListener.onCompletion(this);
    });
  }

  private void fail() {
    post(() -> {
      if (state != State.STARTED && state != State.PAUSED) return;
      state = State.ERROR;
      log("error " + file);
      boolean handled = errorListener != null && errorListener.onError(this, MEDIA_ERROR_SERVER_DIED, 0);
      if (!handled && completionListener != null) completionListener.onCompletion(this);
    });
  }

  private void post(Runnable r) {
    if (handler != null) handler.post(r);
    else r.run();
  }

  public void setOnErrorListener(OnErrorListener listener) {
    onOwnerThread();
    if (handler == null) throw new AssertionError("MediaPlayer callbacks need a thread with a Looper");
    errorListener = listener;
  }

  public void setOnCompletionListener(OnCompletionListener listener) {
    onOwnerThread();
    if (handler == null) throw new AssertionError("MediaPlayer callbacks need a thread with a Looper");
    completionListener = listener;
  }

  public void setDataSource(FileDescriptor fd, long offset, long length) throws IOException {
    onOwnerThread();
    if (state != State.IDLE) throw new IllegalStateException("setDataSource in state " + state);
    String name = AssetFileDescriptor.simNameOf(fd);
    if (name == null) throw new IOException("not an asset descriptor");
    file = name;
    audio = SimAudio.of(fd);
    state = State.INITIALIZED;
  }

  public void setLooping(boolean looping) {
    check("setLooping", State.IDLE, State.INITIALIZED, State.PREPARED, State.STARTED, State.PAUSED, State.STOPPED,
        State.COMPLETED);
    this.looping = looping;
  }

  public void setVolume(float leftVolume, float rightVolume) {
    check("setVolume", State.IDLE, State.INITIALIZED, State.PREPARED, State.STARTED, State.PAUSED, State.STOPPED,
        State.COMPLETED);
    log("volume " + leftVolume);
  }

  public void prepare() throws IOException {
    onOwnerThread();
    if (state != State.INITIALIZED && state != State.STOPPED)
      throw new IllegalStateException("prepare in state " + state);
    if (audio == null) {
      state = State.ERROR;
      throw new IOException("Prepare failed.: status=0x1");
    }
    state = State.PREPARED;
    position = 0;
  }

  public void start() {
    check("start", State.PREPARED, State.STARTED, State.PAUSED, State.COMPLETED);
    if (state == State.COMPLETED) position = 0;
    state = State.STARTED;
    log("start " + file + (looping ? " loop" : ""));
  }

  public void pause() {
    check("pause", State.STARTED, State.PAUSED, State.COMPLETED);
    if (state == State.STARTED) state = State.PAUSED;
    log("pause");
  }

  public void stop() {
    check("stop", State.PREPARED, State.STARTED, State.PAUSED, State.STOPPED, State.COMPLETED);
    state = State.STOPPED;
    log("stop " + file);
  }

  public boolean isPlaying() {
    onOwnerThread();
    if (state == State.END) throw new IllegalStateException("isPlaying after release");
    return state == State.STARTED;
  }

  public void reset() {
    onOwnerThread();
    if (state == State.END) throw new IllegalStateException("reset after release");
    state = State.IDLE;
    wasReset = true;
    file = null;
    audio = null;
    looping = false;
  }

  public void release() {
    onOwnerThread();
    if (state != State.END) log("release " + file);
    state = State.END;
    synchronized (MediaPlayer.class) {
      simLive.remove(this);
    }
  }
}
