package org.busbuddies.app;

import org.busbuddies.test.HostLog;

public class BusBuddiesActivity {
  public static BusBuddiesActivity hideMore() {
    HostLog.add("hideMore");
    return new BusBuddiesActivity();
  }

  public static void call_multilang(String id) {
    HostLog.add("call_multilang:" + id);
  }
}
