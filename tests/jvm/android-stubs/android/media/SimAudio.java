package android.media;

import android.content.res.AssetFileDescriptor;
import java.io.ByteArrayOutputStream;
import java.io.FileDescriptor;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;

/**
 * What a device's decoder would make of a sound file: its rate, channels and
 * length, read from the headers of WAV, MP3 (MPEG audio frames) and MP4/M4A
 * files; null for anything else. The stand-in's media classes share it.
 */
final class SimAudio {
  final String mime;
  final int sampleRate, channels;
  final long durationUs;

  private SimAudio(String mime, int sampleRate, int channels, long durationUs) {
    this.mime = mime;
    this.sampleRate = sampleRate;
    this.channels = channels;
    this.durationUs = durationUs;
  }

  double seconds() {
    return durationUs / 1e6;
  }

  /** Bytes of 16-bit PCM the whole sound decodes to. */
  long decodedBytes() {
    return Math.round(seconds() * sampleRate) * channels * 2L;
  }

  static SimAudio of(FileDescriptor fd) {
    try (InputStream in = AssetFileDescriptor.simOpen(fd)) {
      if (in == null) return null;
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] buf = new byte[64 * 1024];
      for (int n; (n = in.read(buf)) > 0; ) out.write(buf, 0, n);
      return parse(out.toByteArray());
    } catch (IOException e) {
      return null;
    }
  }

  static SimAudio parse(byte[] b) {
    if (b.length >= 12 && tag(b, 0).equals("RIFF") && tag(b, 8).equals("WAVE")) return wav(b);
    if (b.length >= 8 && tag(b, 4).equals("ftyp")) return mp4(b, 0, b.length);
    return mpeg(b);
  }

  private static String tag(byte[] b, int at) {
    return new String(b, at, 4, StandardCharsets.ISO_8859_1);
  }

  private static int u16le(byte[] b, int at) {
    return (b[at] & 0xff) | (b[at + 1] & 0xff) << 8;
  }

  private static long u32le(byte[] b, int at) {
    return u16le(b, at) | (long) u16le(b, at + 2) << 16;
  }

  private static int u16(byte[] b, int at) {
    return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
  }

  private static long u32(byte[] b, int at) {
    return (long) u16(b, at) << 16 | u16(b, at + 2);
  }

  private static SimAudio wav(byte[] b) {
    int channels = 0, rate = 0, bits = 0;
    for (int at = 12; at + 8 <= b.length; ) {
      String id = tag(b, at);
      long size = u32le(b, at + 4);
      if (id.equals("fmt ") && at + 24 <= b.length) {
        channels = u16le(b, at + 10);
        rate = (int) u32le(b, at + 12);
        bits = u16le(b, at + 22);
      } else if (id.equals("data")) {
        if (channels <= 0 || rate <= 0 || bits <= 0) return null;
        long frames = size / ((long) channels * (bits / 8));
        return new SimAudio("audio/raw", rate, channels, frames * 1_000_000L / rate);
      }
      at += 8 + size + (size & 1);
    }
    return null;
  }

  private static final int[][] BITRATES = {  // kbit/s by [version 1 or 2][layer 1..3 as 0..2 * 16 + index]
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0,
     0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0,
     0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0,
     0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0,
     0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
  };
  private static final int[] RATES = {44100, 48000, 32000};

  /** MPEG audio: an optional ID3v2 tag, then frames one after another. */
  private static SimAudio mpeg(byte[] b) {
    int at = 0;
    if (b.length >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
      at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    long samples = 0;
    int rate = 0, channels = 0, frames = 0;
    while (at + 4 <= b.length) {
      int h = (int) u32(b, at);
      if ((h >>> 21) != 0x7ff) break;
      int version = (h >>> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
      int layer = 4 - ((h >>> 17) & 3);  // 1..3
      int bitrateIndex = (h >>> 12) & 15, rateIndex = (h >>> 10) & 3, padding = (h >>> 9) & 1;
      if (version == 1 || layer == 4 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) break;
      int r = RATES[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
      int kbps = BITRATES[version == 3 ? 0 : 1][(layer - 1) * 16 + bitrateIndex];
      int perFrame = layer == 1 ? 384 : layer == 3 && version != 3 ? 576 : 1152;
      int length = layer == 1 ? (12 * kbps * 1000 / r + padding) * 4 : perFrame / 8 * kbps * 1000 / r + padding;
      if (length < 4) break;
      rate = r;
      channels = ((h >>> 6) & 3) == 3 ? 1 : 2;
      samples += perFrame;
      frames++;
      at += length;
    }
    if (frames == 0) return null;
    return new SimAudio("audio/mpeg", rate, channels, samples * 1_000_000L / rate);
  }

  /** MP4: the sound track's mdhd (length) and mp4a entry (rate, channels). */
  private static SimAudio mp4(byte[] b, int from, int to) {
    long[] found = new long[4];  // timescale, duration, rate, channels
    walk(b, from, to, found);
    if (found[0] <= 0 || found[2] <= 0 || found[3] <= 0) return null;
    return new SimAudio("audio/mp4a-latm", (int) found[2], (int) found[3], found[1] * 1_000_000L / found[0]);
  }

  private static void walk(byte[] b, int from, int to, long[] found) {
    for (int at = from; at + 8 <= to; ) {
      long size = u32(b, at);
      String type = tag(b, at + 4);
      int header = 8;
      if (size == 1 && at + 16 <= to) {
        size = u32(b, at + 8) << 32 | u32(b, at + 12);
        header = 16;
      } else if (size == 0) {
        size = to - at;
      }
      if (size < header || at + size > to) return;
      int body = at + header, end = (int) (at + size);
      switch (type) {
        case "moov", "trak", "mdia", "minf", "stbl" -> walk(b, body, end, found);
        case "mdhd" -> {
          if (found[0] == 0 && body + 32 <= end) {
            boolean v1 = b[body] == 1;
            found[0] = u32(b, body + (v1 ? 20 : 12));
            found[1] = v1 ? u32(b, body + 24) << 32 | u32(b, body + 28) : u32(b, body + 16);
          }
        }
        case "stsd" -> {
          int entry = body + 8;
          if (found[2] == 0 && entry + 36 <= end && tag(b, entry + 4).equals("mp4a")) {
            found[3] = u16(b, entry + 24);
            found[2] = u32(b, entry + 32) >>> 16;
          }
        }
        default -> {}
      }
      at = end;
    }
  }
}
