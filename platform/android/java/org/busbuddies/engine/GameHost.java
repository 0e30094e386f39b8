package org.busbuddies.engine;

import java.io.ByteArrayOutputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.util.Locale;

/**
 * What the game library needs from the application, handed over once before
 * the GL thread starts: the package's assets, the settings store, the files
 * directory and the device language. The library reads assets and settings
 * back through the static methods below (from the GL thread).
 */
public final class GameHost {
  /** Assets of the application package by name ("Setting_Share.png"). */
  public interface Assets {
    /** Throws FileNotFoundException for a name the package lacks. */
    InputStream open(String name) throws IOException;
  }

  /** The settings store: the value under a key (Boolean, Integer, Float, ...) or null. */
  public interface Settings {
    Object get(String key);
  }

  private static volatile Assets assets;
  private static volatile Settings settings;

  private GameHost() {}

  public static void start(Assets a, Settings s, String filesDir, Locale locale) {
    use(a, s);
    nativeStart(filesDir, languageCode(locale));
  }

  static void use(Assets a, Settings s) {
    assets = a;
    settings = s;
  }

  /** The two-letter code of a locale, with the old codes some devices still report replaced. */
  public static String languageCode(Locale locale) {
    String code = locale == null ? "" : locale.getLanguage();
    switch (code) {
      case "iw":
        return "he";
      case "in":
        return "id";
      case "ji":
        return "yi";
      default:
        return code;
    }
  }

  // --- Called by the library --------------------------------------------------------

  static boolean hasAsset(String name) {
    Assets a = assets;
    if (a == null) return false;
    try (InputStream in = a.open(name)) {
      return in != null;
    } catch (IOException e) {
      return false;
    }
  }

  /**
   * The whole asset as bytes; null when the package lacks it; a String with the
   * reason when it cannot be read whole or holds more than maxBytes.
   */
  static Object readAsset(String name, int maxBytes) {
    Assets a = assets;
    if (a == null) return null;
    try (InputStream in = a.open(name)) {
      if (in == null) return null;
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] buf = new byte[64 * 1024];
      long total = 0;
      for (int n; (n = in.read(buf)) > 0; ) {
        total += n;
        if (total > maxBytes) return "larger than " + maxBytes + " bytes";
        out.write(buf, 0, n);
      }
      return out.toByteArray();
    } catch (FileNotFoundException e) {
      return null;
    } catch (IOException | RuntimeException e) {
      return "read error: " + e.getMessage();
    } catch (OutOfMemoryError e) {
      return "too large to hold in memory";
    }
  }

  /** The typed value under key as text: null when absent, "btrue", "i26", "f0.8", or "?" and another type's name. */
  static String setting(String key) {
    Settings s = settings;
    return encode(s == null ? null : s.get(key));
  }

  static String encode(Object v) {
    if (v == null) return null;
    if (v instanceof Boolean) return "b" + v;
    if (v instanceof Integer) return "i" + v;
    if (v instanceof Float) return "f" + v;
    return "?" + v.getClass().getSimpleName();
  }

  private static native void nativeStart(String writableDir, String languageCode);
}
