package org.busbuddies.engine;

import org.busbuddies.test.HostLog;

public class GameActivity {
  public static void showInterstitialAd() {
    HostLog.add("showInterstitialAd");
  }
}
