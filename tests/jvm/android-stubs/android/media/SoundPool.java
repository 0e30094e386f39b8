package android.media;

import android.content.res.AssetFileDescriptor;
import java.util.ArrayList;
import java.util.List;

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

  private static final List<String> simCalls = new ArrayList<>();
  private static final List<Runnable> simLoads = new ArrayList<>();

  /** What every pool was asked, in order ("play 3 stream 7 volume 1.0 loop -1", "stop 7", ...). */
  public static synchronized List<String> simCalls() {
    return new ArrayList<>(simCalls);
  }

  /** Samples finish loading later, as on a device: now. */
  public static void simCompleteLoads() {
    List<Runnable> done;
    synchronized (SoundPool.class) {
      done = new ArrayList<>(simLoads);
      simLoads.clear();
    }
    for (Runnable r : done) r.run();
  }

  private static synchronized void log(String call) {
    simCalls.add(call);
  }

  private final List<String> samples = new ArrayList<>();
  private OnLoadCompleteListener listener;
  private int streams;

  private SoundPool(int maxStreams) {}

  public void setOnLoadCompleteListener(OnLoadCompleteListener listener) {
    this.listener = listener;
  }

  public int load(AssetFileDescriptor afd, int priority) {
    String name = AssetFileDescriptor.simNameOf(afd.getFileDescriptor());
    final int sample;
    synchronized (this) {
      samples.add(name);
      sample = samples.size();
    }
    log("load " + name + " sample " + sample);
    synchronized (SoundPool.class) {
      simLoads.add(() -> {
        if (listener != null) listener.onLoadComplete(this, sample, 0);
      });
    }
    return sample;
  }

  public int play(int soundID, float leftVolume, float rightVolume, int priority, int loop, float rate) {
    int stream;
    synchronized (this) {
      if (soundID < 1 || soundID > samples.size()) return 0;
      stream = ++streams;
    }
    log("play " + soundID + " stream " + stream + " volume " + leftVolume + " loop " + loop);
    return stream;
  }

  public void stop(int streamID) {
    log("stop " + streamID);
  }

  public void setVolume(int streamID, float leftVolume, float rightVolume) {
    log("volume " + streamID + " " + leftVolume);
  }

  public void autoPause() {
    log("autoPause");
  }

  public void autoResume() {
    log("autoResume");
  }

  public void release() {}
}
