package org.busbuddies.engine;

import org.busbuddies.test.HostLog;

public final class GameHelper {
  private GameHelper() {}

  /** The device language code; the test sets it with -Dbb.language. */
  public static String getCurrentLanguage() {
    HostLog.add("getCurrentLanguage");
    return System.getProperty("bb.language", "en");
  }
}
