package org.busbuddies.engine;

import org.busbuddies.test.HostLog;

public class GameGLSurfaceView {
  public static void multitouchon() {
    HostLog.add("multitouchon");
  }

  public static void multitouchoff() {
    HostLog.add("multitouchoff");
  }
}
