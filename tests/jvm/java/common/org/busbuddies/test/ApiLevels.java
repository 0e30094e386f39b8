package org.busbuddies.test;

import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/**
 * Fails when the app's compiled Java uses a class, method or field of the
 * platform (java.*, javax.*, android.*, ...) that is not in the list of API
 * levels, or whose level is above the app's minSdk.
 *
 * <p>Each method may use what its level allows: minSdk, or N for a method or
 * class annotated {@code @TargetApi(N)} (a lambda inside such a method has
 * its level). A call from a lower level into an app method or class of a
 * higher one must sit in a method that reads {@code Build.VERSION.SDK_INT}.
 *
 * <p>ApiLevels LIST BUILD_GRADLE CLASSES_DIR PACKAGE_PREFIX...
 */
public final class ApiLevels {
  private ApiLevels() {}

  private static final String[] PLATFORM = {"java/", "javax/", "android/", "dalvik/", "org/json/", "org/xml/",
      "org/w3c/"};
  private static final String TARGET_API = "Landroid/annotation/TargetApi;";

  private static boolean isPlatform(String owner) {
    for (String p : PLATFORM) if (owner.startsWith(p)) return true;
    return false;
  }

  // --- Class files ------------------------------------------------------------------

  /** A reference a method makes: a class, or a member "owner.name". */
  static final class Ref {
    final String owner, name, descriptor;  // name and descriptor null for a class

    Ref(String owner, String name) {
      this(owner, name, null);
    }

    Ref(String owner, String name, String descriptor) {
      this.owner = owner;
      this.name = name;
      this.descriptor = descriptor;
    }

    String key() {
      return name == null ? owner : owner + "." + name;
    }
  }

  static final class Method {
    final String name;
    boolean isStatic;
    int level;  // 0: the class's
    final List<Ref> refs = new ArrayList<>();
    boolean readsSdkInt;

    Method(String name) {
      this.name = name;
    }
  }

  static final class ClassFile {
    String name, superName;
    int level;
    final Set<String> fields = new HashSet<>();
    final List<Method> methods = new ArrayList<>();
    final List<Ref> classRefs = new ArrayList<>();  // types of fields, super, interfaces, ...
  }

  private static final class Pool {
    final int[] tags;
    final Object[] values;  // String for Utf8; int[] for the others' indices

    Pool(int n) {
      tags = new int[n];
      values = new Object[n];
    }

    String utf(int i) {
      return (String) values[i];
    }

    String className(int i) {
      return utf(((int[]) values[i])[0]);
    }
  }

  private static void typesOf(String descriptor, List<Ref> into) {
    Matcher m = Pattern.compile("L([^;<]+)[;<]").matcher(descriptor);
    while (m.find()) into.add(new Ref(m.group(1), null));
  }

  private static void classRef(String name, List<Ref> into) {
    // An array class is named by its descriptor.
    if (name.startsWith("[")) typesOf(name, into);
    else into.add(new Ref(name, null));
  }

  /** The refs of constant pool entry i (a class, member, method type or dynamic call site). */
  private static void refsOf(Pool pool, int i, List<Ref> into) {
    int[] v;
    switch (pool.tags[i]) {
      case 7 -> classRef(pool.className(i), into);
      case 9, 10, 11 -> {
        v = (int[]) pool.values[i];
        String owner = pool.className(v[0]);
        int[] nt = (int[]) pool.values[v[1]];
        if (owner.startsWith("[")) {
          typesOf(owner, into);
          owner = "java/lang/Object";  // clone() of an array
        }
        into.add(new Ref(owner, null));
        into.add(new Ref(owner, pool.utf(nt[0]), pool.utf(nt[1])));
        typesOf(pool.utf(nt[1]), into);
      }
      case 15 -> refsOf(pool, ((int[]) pool.values[i])[1], into);
      case 16 -> typesOf(pool.utf(((int[]) pool.values[i])[0]), into);
      case 18 -> {
        int[] nt = (int[]) pool.values[((int[]) pool.values[i])[1]];
        typesOf(pool.utf(nt[1]), into);
      }
      default -> {}
    }
  }

  /** The level of a @TargetApi among the attribute's annotations; 0 without one. */
  private static int targetApi(DataInputStream in, Pool pool) throws IOException {
    int level = 0;
    int n = in.readUnsignedShort();
    for (int a = 0; a < n; a++) {
      String type = pool.utf(in.readUnsignedShort());
      int pairs = in.readUnsignedShort();
      for (int p = 0; p < pairs; p++) {
        String name = pool.utf(in.readUnsignedShort());
        int value = elementValue(in, pool);
        if (type.equals(TARGET_API) && name.equals("value")) level = value;
      }
    }
    return level;
  }

  /** Skips an element value; the int of an int constant, else 0. */
  private static int elementValue(DataInputStream in, Pool pool) throws IOException {
    int tag = in.readUnsignedByte();
    switch (tag) {
      case 'B', 'C', 'D', 'F', 'I', 'J', 'S', 'Z', 's', 'c' -> {
        int i = in.readUnsignedShort();
        return tag == 'I' ? (int) pool.values[i] : 0;
      }
      case 'e' -> {
        in.readUnsignedShort();
        in.readUnsignedShort();
      }
      case '@' -> {
        in.readUnsignedShort();
        int pairs = in.readUnsignedShort();
        for (int p = 0; p < pairs; p++) {
          in.readUnsignedShort();
          elementValue(in, pool);
        }
      }
      case '[' -> {
        int n = in.readUnsignedShort();
        for (int k = 0; k < n; k++) elementValue(in, pool);
      }
      default -> throw new IOException("bad annotation element " + (char) tag);
    }
    return 0;
  }

  // Operand bytes of each opcode (-1: tableswitch, lookupswitch and wide, read apart).
  private static final int[] OPERANDS = new int[256];

  static {
    int[][] sizes = {
      {1, 0x10, 0x12, 0x15, 0x16, 0x17, 0x18, 0x19, 0x36, 0x37, 0x38, 0x39, 0x3a, 0xa9, 0xbc},
      {2, 0x11, 0x13, 0x14, 0x84, 0x99, 0x9a, 0x9b, 0x9c, 0x9d, 0x9e, 0x9f, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5,
        0xa6, 0xa7, 0xa8, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xbb, 0xbd, 0xc0, 0xc1, 0xc6, 0xc7},
      {3, 0xc5},
      {4, 0xb9, 0xba, 0xc8, 0xc9},
      {-1, 0xaa, 0xab, 0xc4},
    };
    for (int[] s : sizes) for (int k = 1; k < s.length; k++) OPERANDS[s[k]] = s[0];
  }

  /** The constant pool entries the code refers to, and whether it reads Build.VERSION.SDK_INT. */
  private static void scanCode(byte[] code, Pool pool, Method m) {
    for (int pc = 0; pc < code.length; ) {
      int op = code[pc] & 0xff;
      int size = OPERANDS[op];
      if (op == 0xaa || op == 0xab) {
        int at = (pc + 4) & ~3;
        if (op == 0xaa) {
          int low = readInt(code, at + 4), high = readInt(code, at + 8);
          pc = at + 12 + 4 * (high - low + 1);
        } else {
          pc = at + 8 + 8 * readInt(code, at + 4);
        }
        continue;
      }
      if (op == 0xc4) {
        pc += (code[pc + 1] & 0xff) == 0x84 ? 6 : 4;
        continue;
      }
      boolean poolIndex = op == 0x12 || op == 0x13 || op == 0x14 || (op >= 0xb2 && op <= 0xbb) || op == 0xbd
          || op == 0xc0 || op == 0xc1 || op == 0xc5;
      if (poolIndex) {
        int index = op == 0x12 ? code[pc + 1] & 0xff : (code[pc + 1] & 0xff) << 8 | (code[pc + 2] & 0xff);
        refsOf(pool, index, m.refs);
        if (op == 0xb2 && pool.tags[index] == 9) {
          int[] v = (int[]) pool.values[index];
          int[] nt = (int[]) pool.values[v[1]];
          if (pool.className(v[0]).equals("android/os/Build$VERSION") && pool.utf(nt[0]).equals("SDK_INT"))
            m.readsSdkInt = true;
        }
      }
      pc += 1 + size;
    }
  }

  private static int readInt(byte[] b, int at) {
    return (b[at] & 0xff) << 24 | (b[at + 1] & 0xff) << 16 | (b[at + 2] & 0xff) << 8 | (b[at + 3] & 0xff);
  }

  static ClassFile read(InputStream raw) throws IOException {
    DataInputStream in = new DataInputStream(raw);
    if (in.readInt() != 0xCAFEBABE) throw new IOException("not a class file");
    in.readUnsignedShort();
    in.readUnsignedShort();
    Pool pool = new Pool(in.readUnsignedShort());
    for (int i = 1; i < pool.tags.length; i++) {
      int tag = in.readUnsignedByte();
      pool.tags[i] = tag;
      switch (tag) {
        case 1 -> pool.values[i] = in.readUTF();
        case 3 -> pool.values[i] = in.readInt();
        case 4 -> pool.values[i] = in.readFloat();
        case 5, 6 -> {
          in.readLong();
          i++;
        }
        case 7, 8, 16, 19, 20 -> pool.values[i] = new int[] {in.readUnsignedShort()};
        case 9, 10, 11, 12, 17, 18 -> pool.values[i] = new int[] {in.readUnsignedShort(), in.readUnsignedShort()};
        case 15 -> pool.values[i] = new int[] {in.readUnsignedByte(), in.readUnsignedShort()};
        default -> throw new IOException("bad constant pool tag " + tag);
      }
    }
    ClassFile c = new ClassFile();
    in.readUnsignedShort();
    c.name = pool.className(in.readUnsignedShort());
    int superIndex = in.readUnsignedShort();
    if (superIndex != 0) {
      c.superName = pool.className(superIndex);
      classRef(c.superName, c.classRefs);
    }
    int interfaces = in.readUnsignedShort();
    for (int k = 0; k < interfaces; k++) classRef(pool.className(in.readUnsignedShort()), c.classRefs);
    for (int kind = 0; kind < 2; kind++) {
      int n = in.readUnsignedShort();
      for (int k = 0; k < n; k++) {
        int access = in.readUnsignedShort();
        Method m = new Method(pool.utf(in.readUnsignedShort()));
        m.isStatic = (access & 0x0008) != 0;
        if (kind == 0) c.fields.add(m.name);
        typesOf(pool.utf(in.readUnsignedShort()), kind == 0 ? c.classRefs : m.refs);
        readAttributes(in, pool, m, null);
        if (kind == 1) c.methods.add(m);
      }
    }
    readAttributes(in, pool, null, c);
    return c;
  }

  private static void readAttributes(DataInputStream in, Pool pool, Method m, ClassFile c) throws IOException {
    int n = in.readUnsignedShort();
    for (int a = 0; a < n; a++) {
      String name = pool.utf(in.readUnsignedShort());
      byte[] body = new byte[in.readInt()];
      in.readFully(body);
      DataInputStream b = new DataInputStream(new java.io.ByteArrayInputStream(body));
      if (name.equals("RuntimeInvisibleAnnotations") || name.equals("RuntimeVisibleAnnotations")) {
        int level = targetApi(b, pool);
        if (level > 0 && m != null) m.level = level;
        if (level > 0 && c != null) c.level = level;
      } else if (name.equals("Code") && m != null) {
        b.readUnsignedShort();
        b.readUnsignedShort();
        byte[] code = new byte[b.readInt()];
        b.readFully(code);
        scanCode(code, pool, m);
      }
    }
  }

  // --- The check ----------------------------------------------------------------------

  static Map<String, Integer> readList(Path list) throws IOException {
    Map<String, Integer> levels = new HashMap<>();
    for (String line : Files.readAllLines(list)) {
      String l = line.replaceAll("#.*", "").trim();
      if (l.isEmpty()) continue;
      String[] f = l.split("\\s+");
      if (f.length != 2) throw new IOException("bad line in " + list + ": " + line);
      levels.put(f[0], Integer.parseInt(f[1]));
    }
    return levels;
  }

  static int minSdk(Path gradle) throws IOException {
    Matcher m = Pattern.compile("\\bminSdk\\s*=?\\s*(\\d+)").matcher(Files.readString(gradle));
    if (!m.find()) throw new IOException("no minSdk in " + gradle);
    return Integer.parseInt(m.group(1));
  }

  /** The level a lambda body's method has: that of the method it was written in. */
  private static int levelOf(ClassFile c, Method m, int min) {
    int own = m.level > 0 ? m.level : 0;
    if (own == 0 && m.name.startsWith("lambda$")) {
      String outer = m.name.substring(7, Math.max(7, m.name.lastIndexOf('$')));
      for (Method o : c.methods) if (o.name.equals(outer) && o.level > 0) own = o.level;
    }
    if (own == 0) own = c.level;
    return Math.max(min, own);
  }

  /** The problems found, one line each. */
  static List<String> check(List<ClassFile> classes, Map<String, Integer> levels, int min) {
    Map<String, ClassFile> own = new HashMap<>();
    for (ClassFile c : classes) own.put(c.name, c);
    Set<String> problems = new TreeSet<>();
    for (ClassFile c : classes) {
      int classLevel = Math.max(min, c.level);
      for (Ref r : c.classRefs) checkRef(r, classLevel, c.name, levels, problems);
      for (Method m : c.methods) {
        int level = levelOf(c, m, min);
        String where = c.name + "." + m.name;
        for (Ref r : m.refs) {
          if (isPlatform(r.owner)) {
            checkRef(r, level, where, levels, problems);
            continue;
          }
          // A member of the app's own classes, or one they inherit from the platform.
          ClassFile target = own.get(r.owner);
          Method declared = null;
          while (target != null && r.name != null && !target.fields.contains(r.name)) {
            for (Method tm : target.methods) if (tm.name.equals(r.name)) declared = tm;
            if (declared != null) break;
            String up = target.superName;
            target = own.get(up);
            if (target == null && up != null && isPlatform(up))
              checkRef(new Ref(up, r.name, r.descriptor), level, where, levels, problems);
          }
          // Made or called statically from a lower level: only behind a check of the device's level
          // (an instance of such a class exists only where one was made).
          if (declared == null || m.readsSdkInt || !(declared.isStatic || declared.name.equals("<init>"))) continue;
          int need = levelOf(target, declared, min);
          if (need > level)
            problems.add(where + " uses " + r.key() + " of API " + need + " without checking Build.VERSION.SDK_INT");
        }
      }
    }
    return new ArrayList<>(problems);
  }

  private static void checkRef(Ref r, int level, String where, Map<String, Integer> levels, Set<String> problems) {
    if (!isPlatform(r.owner)) return;
    // One overload by its descriptor, or all of a name that the app uses.
    Integer need = r.descriptor == null ? null : levels.get(r.key() + r.descriptor);
    if (need == null) need = levels.get(r.key());
    if (need == null) {
      problems.add(where + " uses " + r.key() + ", which the list of API levels lacks: add it with the level "
          + "the platform's reference gives");
    } else if (need > level) {
      problems.add(where + " uses " + r.key() + " of API " + need + " above " + level);
    }
  }

  public static void main(String[] args) throws IOException {
    Map<String, Integer> levels = readList(Paths.get(args[0]));
    int min = minSdk(Paths.get(args[1]));
    Path root = Paths.get(args[2]);
    List<ClassFile> classes = new ArrayList<>();
    Set<String> prefixes = new HashSet<>();
    for (int i = 3; i < args.length; i++) prefixes.add(args[i]);
    try (Stream<Path> files = Files.walk(root)) {
      for (Path p : (Iterable<Path>) files.filter(f -> f.toString().endsWith(".class"))::iterator) {
        String rel = root.relativize(p).toString().replace('\\', '/');
        if (prefixes.stream().noneMatch(rel::startsWith)) continue;
        try (InputStream in = Files.newInputStream(p)) {
          classes.add(read(in));
        }
      }
    }
    List<String> problems = check(classes, levels, min);
    for (String p : problems) System.err.println("FAIL: " + p);
    System.out.println(classes.size() + " classes checked against minSdk " + min + ": " + problems.size()
        + " problems");
    if (!problems.isEmpty() || classes.isEmpty()) System.exit(1);
  }
}
