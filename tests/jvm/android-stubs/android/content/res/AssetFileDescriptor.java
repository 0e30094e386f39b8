package android.content.res;

import java.io.Closeable;
import java.io.FileDescriptor;
import java.io.IOException;
import java.io.InputStream;
import java.util.Collections;
import java.util.Map;
import java.util.WeakHashMap;

public class AssetFileDescriptor implements Closeable {
  /** Opens the bytes of an asset (the stand-in's own). */
  public interface SimContent {
    InputStream open() throws IOException;
  }

  private static final Map<FileDescriptor, AssetFileDescriptor> simOpened =
      Collections.synchronizedMap(new WeakHashMap<>());
  private static volatile boolean simFailingCloses;

  private final FileDescriptor fd = new FileDescriptor();
  private final String name;
  private final long length;
  private final SimContent content;
  private boolean closed;

  AssetFileDescriptor(String name, long length, SimContent content) {
    this.name = name;
    this.length = length;
    this.content = content;
    simOpened.put(fd, this);
  }

  /** The asset a descriptor of this class was opened for. */
  public static String simNameOf(FileDescriptor fd) {
    AssetFileDescriptor a = simOpened.get(fd);
    return a == null ? null : a.name;
  }

  /** The asset's bytes behind a descriptor of this class; null for another descriptor. */
  public static InputStream simOpen(FileDescriptor fd) throws IOException {
    AssetFileDescriptor a = simOpened.get(fd);
    return a == null ? null : a.content.open();
  }

  /** From now on every close() throws after closing, as a failing close(2) does on a device. */
  public static void simFailCloses(boolean fail) {
    simFailingCloses = fail;
  }

  public FileDescriptor getFileDescriptor() {
    if (closed) throw new IllegalStateException("closed");
    return fd;
  }

  public long getStartOffset() {
    return 0;
  }

  public long getLength() {
    return length;
  }

  @Override
  public void close() throws IOException {
    closed = true;
    if (simFailingCloses) throw new IOException("close failed: " + name);
  }
}
