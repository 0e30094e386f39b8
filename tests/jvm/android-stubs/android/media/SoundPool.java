package android.media;

import android.content.res.AssetFileDescriptor;
import android.os.Handler;
import android.os.Looper;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * As documented: each sample is decoded into at most one megabyte (a longer
 * one is cut there), loading finishes later (simCompleteLoads, reported on
 * the Looper of the thread that made the pool), play of a sample not loaded
 * returns 0, and at most maxStreams streams play: a new stream stops the
 * lowest-priority one, the oldest among equals, or gets none (0) when all
 * playing streams have a higher priority. Playback time is the test's:
 * simAdvance ends the one-shot streams that reach their end.
 */
public class SoundPool {
  public interface OnLoadCompleteListener {
    void onLoadComplete(SoundPool soundPool, int sampleId, int status);
  }

  public static class Builder {
    private int maxStreams = 1;

    public Builder setMaxStreams(int maxStreams) {
      if (maxStreams <= 0) throw new IllegalArgumentException();
      this.maxStreams = maxStreams;
      return this;
    }

    public SoundPool build() {
      return new SoundPool(maxStreams);
    }
  }

  /** What one decoded sample holds at most. */
  public static final long SIM_SAMPLE_BYTES = 1_000_000;

  private static final List<String> simCalls = new ArrayList<>();
  private static final List<Runnable> simLoads = new ArrayList<>();
  private static final List<SoundPool> simPools = new ArrayList<>();

  /** What every pool was asked, in order ("play 3 stream 7 volume 1.0 loop -1 priority 1", "stop 7", ...). */
  public static synchronized List<String> simCalls() {
    return new ArrayList<>(simCalls);
  }

  private static synchronized void log(String call) {
    simCalls.add(call);
  }

  /** Samples finish loading later, as on a device: now (and the listeners have run when this returns). */
  public static void simCompleteLoads() {
    List<Runnable> done;
    synchronized (SoundPool.class) {
      done = new ArrayList<>(simLoads);
      simLoads.clear();
    }
    for (Runnable r : done) r.run();
    Looper.simAwaitIdle();
  }

  /** Playback goes on for this many seconds in every pool. */
  public static void simAdvance(double seconds) {
    List<SoundPool> pools;
    synchronized (SoundPool.class) {
      pools = new ArrayList<>(simPools);
    }
    for (SoundPool p : pools) p.advance(seconds);
  }

  /** The streams playing in every pool: "FILE stream N priority P" (", looping", ", paused"). */
  public static List<String> simStreams() {
    List<SoundPool> pools;
    synchronized (SoundPool.class) {
      pools = new ArrayList<>(simPools);
    }
    List<String> out = new ArrayList<>();
    for (SoundPool p : pools) {
      synchronized (p) {
        for (Stream s : p.active)
          out.add(s.sample.file + " stream " + s.id + " priority " + s.priority + (s.loop ? ", looping" : "")
              + (s.paused || s.autoPaused ? ", paused" : ""));
      }
    }
    return out;
  }

  /** Seconds of the file a sample of it holds in any pool (its length, or where it was cut); -1 when none. */
  public static double simHeldSeconds(String file) {
    List<SoundPool> pools;
    synchronized (SoundPool.class) {
      pools = new ArrayList<>(simPools);
    }
    for (SoundPool p : pools) {
      synchronized (p) {
        for (Sample s : p.samples.values()) if (s.file.equals(file) && s.loaded) return s.seconds;
      }
    }
    return -1;
  }

  private static final class Sample {
    final String file;
    final double seconds;  // what it holds: the sound, cut at SIM_SAMPLE_BYTES
    boolean loaded;

    Sample(String file, double seconds) {
      this.file = file;
      this.seconds = seconds;
    }
  }

  private static final class Stream {
    final int id, priority;
    final Sample sample;
    final boolean loop;
    double left;
    boolean paused, autoPaused;

    Stream(int id, Sample sample, int priority, int loop) {
      this.id = id;
      this.sample = sample;
      this.priority = priority;
      this.loop = loop < 0;
      left = sample.seconds * (loop < 0 ? 1 : loop + 1);
    }
  }

  private final int maxStreams;
  private final Handler handler = Looper.myLooper() == null ? null : new Handler(Looper.myLooper());
  private final Map<Integer, Sample> samples = new HashMap<>();
  private final List<Stream> active = new ArrayList<>();  // oldest first
  private OnLoadCompleteListener listener;
  private int lastSample, lastStream;
  private boolean released;

  private SoundPool(int maxStreams) {
    this.maxStreams = maxStreams;
    synchronized (SoundPool.class) {
      simPools.add(this);
    }
  }

  public void setOnLoadCompleteListener(OnLoadCompleteListener listener) {
    this.listener = listener;
  }

  public int load(AssetFileDescriptor afd, int priority) {
    String name = AssetFileDescriptor.simNameOf(afd.getFileDescriptor());
    SimAudio audio = SimAudio.of(afd.getFileDescriptor());
    final int id;
    final Sample sample;
    synchronized (this) {
      if (released) return 0;
      id = ++lastSample;
      double seconds = 0;
      if (audio != null) {
        long bytesPerSecond = (long) audio.sampleRate * audio.channels * 2;
        seconds = Math.min(audio.seconds(), (double) SIM_SAMPLE_BYTES / bytesPerSecond);
      }
      sample = new Sample(name, seconds);
      samples.put(id, sample);
    }
    log("load " + name + " sample " + id);
    Runnable done = () -> {
      synchronized (this) {
        if (released || samples.get(id) != sample) return;
        sample.loaded = audio != null;
      }
      OnLoadCompleteListener l = listener;
      if (l != null) l.onLoadComplete(this, id, audio != null ? 0 : 1);
    };
    synchronized (SoundPool.class) {
      simLoads.add(() -> {
        if (handler != null) handler.post(done);
        else done.run();
      });
    }
    return id;
  }

  public final boolean unload(int soundID) {
    synchronized (this) {
      if (samples.remove(soundID) == null) return false;
    }
    log("unload " + soundID);
    return true;
  }

  public final int play(int soundID, float leftVolume, float rightVolume, int priority, int loop, float rate) {
    int stream;
    Integer stolen = null;
    synchronized (this) {
      Sample sample = samples.get(soundID);
      if (released || sample == null || !sample.loaded) return 0;
      if (active.size() >= maxStreams) {
        Stream victim = null;
        for (Stream s : active) if (victim == null || s.priority < victim.priority) victim = s;
        if (victim.priority > priority) return 0;
        active.remove(victim);
        stolen = victim.id;
      }
      stream = ++lastStream;
      active.add(new Stream(stream, sample, priority, loop));
    }
    if (stolen != null) log("stolen " + stolen);
    log("play " + soundID + " stream " + stream + " volume " + leftVolume + " loop " + loop + " priority " + priority);
    return stream;
  }

  private synchronized Stream find(int streamID) {
    for (Stream s : active) if (s.id == streamID) return s;
    return null;
  }

  public final void stop(int streamID) {
    synchronized (this) {
      Stream s = find(streamID);
      if (s != null) active.remove(s);
    }
    log("stop " + streamID);
  }

  public final void pause(int streamID) {
    synchronized (this) {
      Stream s = find(streamID);
      if (s != null) s.paused = true;
    }
    log("pause " + streamID);
  }

  public final void resume(int streamID) {
    synchronized (this) {
      Stream s = find(streamID);
      if (s != null) s.paused = false;
    }
    log("resume " + streamID);
  }

  public final void setVolume(int streamID, float leftVolume, float rightVolume) {
    log("volume " + streamID + " " + leftVolume);
  }

  /** Pauses every playing stream; autoResume resumes exactly those. */
  public final void autoPause() {
    synchronized (this) {
      for (Stream s : active) if (!s.paused) s.autoPaused = true;
    }
    log("autoPause");
  }

  public final void autoResume() {
    synchronized (this) {
      for (Stream s : active) s.autoPaused = false;
    }
    log("autoResume");
  }

  private void advance(double seconds) {
    synchronized (this) {
      active.removeIf(s -> {
        if (s.loop || s.paused || s.autoPaused) return false;
        s.left -= seconds;
        return s.left <= 1e-9;
      });
    }
  }

  public final void release() {
    synchronized (this) {
      released = true;
      active.clear();
      samples.clear();
    }
    synchronized (SoundPool.class) {
      simPools.remove(this);
    }
    log("release");
  }
}
