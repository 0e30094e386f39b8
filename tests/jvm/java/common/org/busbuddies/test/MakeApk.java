package org.busbuddies.test;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * Lays an asset pack out as an APK does: every file under assets/, pictures
 * and sounds stored as they are, the rest compressed.
 *
 * <p>MakeApk PACK_DIR OUT.apk [--drop NAME]... [--oversize NAME BYTES]...
 */
public final class MakeApk {
  private MakeApk() {}

  private static boolean stored(String name) {
    return name.matches(".*\\.(png|jpg|mp3|m4a|ogg|wav)$");
  }

  public static void main(String[] args) throws IOException {
    Path pack = Paths.get(args[0]), out = Paths.get(args[1]);
    List<String> drop = new ArrayList<>();
    List<String> oversize = new ArrayList<>();
    List<Long> oversizeBytes = new ArrayList<>();
    for (int i = 2; i < args.length; i++) {
      if (args[i].equals("--drop")) drop.add(args[++i]);
      else if (args[i].equals("--oversize")) {
        oversize.add(args[++i]);
        oversizeBytes.add(Long.parseLong(args[++i]));
      } else throw new IllegalArgumentException(args[i]);
    }
    List<Path> files;
    try (Stream<Path> s = Files.walk(pack)) {
      files = s.filter(Files::isRegularFile).sorted().toList();
    }
    Files.createDirectories(out.toAbsolutePath().getParent());
    Path temp = out.resolveSibling(out.getFileName() + ".part");
    try (ZipOutputStream zip = new ZipOutputStream(Files.newOutputStream(temp))) {
      zip.putNextEntry(new ZipEntry("AndroidManifest.xml"));
      zip.write("<manifest/>".getBytes());
      zip.closeEntry();
      for (Path f : files) {
        String name = pack.relativize(f).toString().replace('\\', '/');
        if (name.startsWith(".") || drop.contains(name)) continue;
        int big = oversize.indexOf(name);
        if (big >= 0) {
          // Too large to be read: compressed, so the test package stays small.
          zip.putNextEntry(new ZipEntry("assets/" + name));
          byte[] zeros = new byte[1 << 20];
          for (long left = oversizeBytes.get(big); left > 0; left -= zeros.length)
            zip.write(zeros, 0, (int) Math.min(left, zeros.length));
          zip.closeEntry();
          continue;
        }
        byte[] data = Files.readAllBytes(f);
        ZipEntry e = new ZipEntry("assets/" + name);
        if (stored(name)) {
          CRC32 crc = new CRC32();
          crc.update(data);
          e.setMethod(ZipEntry.STORED);
          e.setSize(data.length);
          e.setCompressedSize(data.length);
          e.setCrc(crc.getValue());
        }
        zip.putNextEntry(e);
        zip.write(data);
        zip.closeEntry();
      }
    }
    Files.move(temp, out, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
  }
}
