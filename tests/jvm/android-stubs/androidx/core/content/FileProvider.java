package androidx.core.content;

import android.content.Context;
import android.net.Uri;
import java.io.File;
import java.io.IOException;

/**
 * The library's provider, for the app's res/xml/file_paths.xml: one
 * files-path named "shared" at the files directory's top. A file outside it
 * is refused as the real provider refuses a path none of its roots holds.
 */
public class FileProvider {
  public static Uri getUriForFile(Context context, String authority, File file) {
    try {
      File root = context.getFilesDir().getCanonicalFile();
      File f = file.getCanonicalFile();
      if (!root.equals(f.getParentFile()))
        throw new IllegalArgumentException("Failed to find configured root that contains " + f);
      return Uri.parse("content://" + authority + "/shared/" + f.getName());
    } catch (IOException e) {
      throw new IllegalArgumentException("Failed to resolve canonical path for " + file);
    }
  }
}
