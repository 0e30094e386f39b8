package org.busbuddies.app;

import org.busbuddies.test.HostLog;

/** A host without hideMore (and without the engine activity and surface view classes). */
public class BusBuddiesActivity {
  public static void call_multilang(String id) {
    HostLog.add("call_multilang:" + id);
  }
}
