package android.content.res;

import java.io.Closeable;
import java.io.FileDescriptor;
import java.util.Collections;
import java.util.Map;
import java.util.WeakHashMap;

public class AssetFileDescriptor implements Closeable {
  private static final Map<FileDescriptor, String> simNames = Collections.synchronizedMap(new WeakHashMap<>());

  private final FileDescriptor fd = new FileDescriptor();
  private final long length;
  private boolean closed;

  AssetFileDescriptor(String name, long length) {
    this.length = length;
    simNames.put(fd, name);
  }

  /** The asset a descriptor of this class was opened for. */
  public static String simNameOf(FileDescriptor fd) {
    return simNames.get(fd);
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
  public void close() {
    closed = true;
  }
}
