package android.media;

import java.io.FileDescriptor;
import java.io.IOException;

/** Only the track formats: the stand-in reads the headers of WAV, MP3 and M4A files. */
public final class MediaExtractor {
  private SimAudio audio;
  private boolean released;

  public MediaExtractor() {}

  public void setDataSource(FileDescriptor fd, long offset, long length) throws IOException {
    if (released) throw new IllegalStateException("released");
    audio = SimAudio.of(fd);
    if (audio == null) throw new IOException("Failed to instantiate extractor.");
  }

  public int getTrackCount() {
    return audio == null ? 0 : 1;
  }

  public MediaFormat getTrackFormat(int index) {
    if (audio == null || index != 0) throw new IllegalArgumentException("no track " + index);
    MediaFormat f = new MediaFormat();
    f.setString(MediaFormat.KEY_MIME, audio.mime);
    f.setInteger(MediaFormat.KEY_SAMPLE_RATE, audio.sampleRate);
    f.setInteger(MediaFormat.KEY_CHANNEL_COUNT, audio.channels);
    f.setLong(MediaFormat.KEY_DURATION, audio.durationUs);
    return f;
  }

  public void release() {
    released = true;
    audio = null;
  }
}
