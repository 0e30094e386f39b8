package android.content;

import java.util.HashMap;
import java.util.Map;

/** An in-memory store that keeps each value's type, as the platform's does. */
final class SimPreferences implements SharedPreferences {
  private final Map<String, Object> values = new HashMap<>();

  @Override
  public synchronized Map<String, ?> getAll() {
    return new HashMap<>(values);
  }

  private synchronized Object value(String key) {
    return values.get(key);
  }

  @Override
  public boolean getBoolean(String key, boolean defValue) {
    Object v = value(key);
    return v == null ? defValue : (Boolean) v;
  }

  @Override
  public int getInt(String key, int defValue) {
    Object v = value(key);
    return v == null ? defValue : (Integer) v;
  }

  @Override
  public float getFloat(String key, float defValue) {
    Object v = value(key);
    return v == null ? defValue : (Float) v;
  }

  @Override
  public synchronized boolean contains(String key) {
    return values.containsKey(key);
  }

  @Override
  public Editor edit() {
    final Map<String, Object> changes = new HashMap<>();
    final boolean[] clear = {false};
    return new Editor() {
      public Editor putBoolean(String k, boolean v) {
        changes.put(k, v);
        return this;
      }

      public Editor putInt(String k, int v) {
        changes.put(k, v);
        return this;
      }

      public Editor putLong(String k, long v) {
        changes.put(k, v);
        return this;
      }

      public Editor putFloat(String k, float v) {
        changes.put(k, v);
        return this;
      }

      public Editor putString(String k, String v) {
        changes.put(k, v);
        return this;
      }

      public Editor remove(String k) {
        changes.put(k, null);
        return this;
      }

      public Editor clear() {
        clear[0] = true;
        return this;
      }

      public boolean commit() {
        synchronized (SimPreferences.this) {
          if (clear[0]) values.clear();
          for (Map.Entry<String, Object> e : changes.entrySet()) {
            if (e.getValue() == null) values.remove(e.getKey());
            else values.put(e.getKey(), e.getValue());
          }
        }
        return true;
      }

      public void apply() {
        commit();
      }
    };
  }
}
