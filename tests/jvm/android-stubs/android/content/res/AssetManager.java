package android.content.res;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/** The package's assets: the entries under assets/ of the APK. */
public final class AssetManager {
  private final ZipFile apk;

  private AssetManager(Path apkPath) throws IOException {
    apk = new ZipFile(apkPath.toFile());
  }

  public static AssetManager simOpen(Path apkPath) throws IOException {
    return new AssetManager(apkPath);
  }

  private ZipEntry entry(String fileName) throws FileNotFoundException {
    ZipEntry e = apk.getEntry("assets/" + fileName);
    if (e == null || e.isDirectory()) throw new FileNotFoundException(fileName);
    return e;
  }

  public InputStream open(String fileName) throws IOException {
    return apk.getInputStream(entry(fileName));
  }

  /** Only an entry stored without compression can be opened as a descriptor. */
  public AssetFileDescriptor openFd(String fileName) throws IOException {
    ZipEntry e = entry(fileName);
    if (e.getMethod() != ZipEntry.STORED)
      throw new FileNotFoundException("This file can not be opened as a file descriptor; it is probably compressed");
    return new AssetFileDescriptor(fileName, e.getSize(), () -> apk.getInputStream(e));
  }
}
