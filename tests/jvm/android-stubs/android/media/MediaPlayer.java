package android.media;

import android.content.res.AssetFileDescriptor;
import java.io.FileDescriptor;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;

public class MediaPlayer {
  private static final List<String> simCalls = new ArrayList<>();

  /** What every player was asked, in order ("start ZBR_MainScreen.mp3 loop", "volume 0.0", ...). */
  public static synchronized List<String> simCalls() {
    return new ArrayList<>(simCalls);
  }

  private static synchronized void log(String call) {
    simCalls.add(call);
  }

  private String file;
  private boolean looping, prepared, playing, released;

  public void setDataSource(FileDescriptor fd, long offset, long length) throws IOException {
    file = AssetFileDescriptor.simNameOf(fd);
    if (file == null) throw new IOException("not an asset descriptor");
  }

  public void setLooping(boolean looping) {
    this.looping = looping;
  }

  public void setVolume(float leftVolume, float rightVolume) {
    log("volume " + leftVolume);
  }

  public void prepare() throws IOException {
    if (file == null || released) throw new IllegalStateException();
    prepared = true;
  }

  public void start() {
    if (!prepared) throw new IllegalStateException();
    playing = true;
    log("start " + file + (looping ? " loop" : ""));
  }

  public void pause() {
    playing = false;
    log("pause");
  }

  public void stop() {
    playing = false;
    log("stop " + file);
  }

  public boolean isPlaying() {
    return playing;
  }

  public void release() {
    released = true;
  }
}
