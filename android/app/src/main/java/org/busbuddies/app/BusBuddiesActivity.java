package org.busbuddies.app;

import org.busbuddies.engine.GameActivity;

/**
 * The application's activity. The game calls its static methods; an app
 * with advertising and a more-apps button wires them in here.
 */
public class BusBuddiesActivity extends GameActivity {
  /** The game asks to hide the more-apps button; the result is not used. */
  public static BusBuddiesActivity hideMore() {
    return null;
  }

  /** The language index the game chose, as decimal text ("13"). */
  public static void call_multilang(String id) {}
}
