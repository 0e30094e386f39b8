package org.busbuddies.engine;

import android.annotation.TargetApi;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/** Uses the API level check must refuse (and one it must let pass). */
final class TooNew {
  private TooNew() {}

  /** API 24 at minSdk 21: refused. */
  static List<Integer> unmarked(Map<String, List<Integer>> m) {
    return m.computeIfAbsent("a", k -> new ArrayList<>());
  }

  /** Marked: allowed here, and in its lambda. */
  @TargetApi(24)
  static List<Integer> marked(Map<String, List<Integer>> m) {
    Runnable r = () -> m.computeIfAbsent("b", k -> new ArrayList<>());
    r.run();
    return m.computeIfAbsent("c", k -> new ArrayList<>());
  }

  /** Calls the marked method without asking the device's level: refused. */
  static Object unguarded() {
    return marked(new HashMap<>());
  }
}
