package android.content;

import java.util.Map;

public interface SharedPreferences {
  interface Editor {
    Editor putBoolean(String key, boolean value);

    Editor putInt(String key, int value);

    Editor putLong(String key, long value);

    Editor putFloat(String key, float value);

    Editor putString(String key, String value);

    Editor remove(String key);

    Editor clear();

    boolean commit();

    void apply();
  }

  Map<String, ?> getAll();

  boolean getBoolean(String key, boolean defValue);

  int getInt(String key, int defValue);

  float getFloat(String key, float defValue);

  boolean contains(String key);

  Editor edit();
}
