package org.busbuddies.app;

import org.busbuddies.engine.GameActivity;
import org.busbuddies.test.HostLog;

/** The application's activity, on the engine's. */
public class BusBuddiesActivity extends GameActivity {
  public static BusBuddiesActivity hideMore() {
    HostLog.add("hideMore");
    return null;
  }

  public static void call_multilang(String id) {
    HostLog.add("call_multilang:" + id);
  }

  @Override
  protected void onShowInterstitialAd() {
    HostLog.add("showInterstitialAd");
  }
}
