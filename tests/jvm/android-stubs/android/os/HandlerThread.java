package android.os;

public class HandlerThread extends Thread {
  private Looper looper;

  public HandlerThread(String name) {
    super(name);
    setDaemon(true);  // the test JVM ends when its main thread does
  }

  @Override
  public void run() {
    Looper l = Looper.prepareForThisThread();
    synchronized (this) {
      looper = l;
      notifyAll();
    }
    l.loop();
  }

  /** Waits for the thread to have its looper; null when it was never started. */
  public Looper getLooper() {
    if (!isAlive() && looper == null) return null;
    synchronized (this) {
      while (looper == null && isAlive()) {
        try {
          wait();
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
          return null;
        }
      }
      return looper;
    }
  }

  public boolean quit() {
    Looper l = getLooper();
    if (l == null) return false;
    l.quit(false);
    return true;
  }

  public boolean quitSafely() {
    Looper l = getLooper();
    if (l == null) return false;
    l.quit(true);
    return true;
  }
}
