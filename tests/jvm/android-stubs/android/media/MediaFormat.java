package android.media;

import java.util.HashMap;
import java.util.Map;

public final class MediaFormat {
  public static final String KEY_MIME = "mime";
  public static final String KEY_SAMPLE_RATE = "sample-rate";
  public static final String KEY_CHANNEL_COUNT = "channel-count";
  public static final String KEY_DURATION = "durationUs";

  private final Map<String, Object> values = new HashMap<>();

  public MediaFormat() {}

  public boolean containsKey(String name) {
    return values.containsKey(name);
  }

  /** Throws NullPointerException for a key it lacks, ClassCastException for another type, as on a device. */
  public int getInteger(String name) {
    return (Integer) values.get(name);
  }

  public long getLong(String name) {
    return (Long) values.get(name);
  }

  public String getString(String name) {
    return (String) values.get(name);
  }

  public void setInteger(String name, int value) {
    values.put(name, value);
  }

  public void setLong(String name, long value) {
    values.put(name, value);
  }

  public void setString(String name, String value) {
    values.put(name, value);
  }
}
