package android.os;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;

/**
 * A thread's message queue. Only HandlerThread threads have one here (the
 * test's own thread plays the UI thread through Activity's queue).
 */
public final class Looper {
  private static final ThreadLocal<Looper> current = new ThreadLocal<>();
  private static final List<Looper> simLoopers = new ArrayList<>();

  final Thread thread;
  private final ArrayDeque<Runnable> queue = new ArrayDeque<>();
  private boolean quitting, quitSafely, busy;
  private long ran;

  private Looper(Thread thread) {
    this.thread = thread;
  }

  public static Looper myLooper() {
    return current.get();
  }

  public Thread getThread() {
    return thread;
  }

  static Looper prepareForThisThread() {
    if (current.get() != null) throw new RuntimeException("Only one Looper may be created per thread");
    Looper l = new Looper(Thread.currentThread());
    current.set(l);
    synchronized (simLoopers) {
      simLoopers.add(l);
    }
    return l;
  }

  synchronized boolean enqueue(Runnable r) {
    if (quitting) return false;
    queue.addLast(r);
    notifyAll();
    return true;
  }

  synchronized void quit(boolean safely) {
    quitting = true;
    quitSafely = safely;
    if (!safely) queue.clear();
    notifyAll();
  }

  /** Runs the queue until quit; what throws is reported and ends the thread, as on a device. */
  void loop() {
    try {
      while (true) {
        Runnable r;
        synchronized (this) {
          while (queue.isEmpty() && !quitting) wait();
          if (queue.isEmpty()) break;
          if (quitting && !quitSafely) break;
          r = queue.removeFirst();
          busy = true;
        }
        try {
          r.run();
        } finally {
          synchronized (this) {
            busy = false;
            ran++;
            notifyAll();
          }
        }
      }
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    } catch (Throwable t) {
      System.err.println("FAIL: uncaught on " + thread.getName() + ": " + t);
      t.printStackTrace();
    } finally {
      synchronized (this) {
        quitting = true;
        queue.clear();
        notifyAll();
      }
      synchronized (simLoopers) {
        simLoopers.remove(this);
      }
    }
  }

  private synchronized long simWaitEmpty() throws InterruptedException {
    while ((!queue.isEmpty() || busy) && thread.isAlive()) wait(1000);
    return ran;
  }

  /**
   * Waits until every looper thread has run all it was given, including
   * what those tasks handed on to each other (the test's handle).
   */
  public static void simAwaitIdle() {
    try {
      long before = -1;
      while (true) {
        List<Looper> all;
        synchronized (simLoopers) {
          all = new ArrayList<>(simLoopers);
        }
        long total = 0;
        for (Looper l : all) if (l.thread != Thread.currentThread()) total += l.simWaitEmpty();
        if (total == before) return;
        before = total;
      }
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }
}
