package org.busbuddies.test;

import java.util.ArrayList;
import java.util.List;

/** What the game asked of the host, in order ("method" or "method:arg"). */
public final class HostLog {
  private static final List<String> calls = new ArrayList<>();

  private HostLog() {}

  public static synchronized void add(String call) {
    calls.add(call);
  }

  public static synchronized List<String> calls() {
    return new ArrayList<>(calls);
  }

  public static synchronized long count(String call) {
    return calls.stream().filter(call::equals).count();
  }
}
