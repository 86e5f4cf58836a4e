using System;
using System.Collections.Generic;
using System.IO;
using System.Linq.Expressions;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Tolvex
{
    /// <summary>
    /// Finds the Tolvex library file, loads it and binds every export of
    /// <see cref="NativeMethods"/> under the names of the running system.
    /// </summary>
    internal static class NativeLibraryFile
    {
        /// <summary>The library's major version: the SONAME is libTolvex.so.3.</summary>
        internal const int SonameMajor = 3;

        /// <summary>Exports a library of this version must have; the others may be missing in an older one.</summary>
        internal const string ExtensionPrefix = "Tvx_";

        internal static string[] FileNames()
        {
            if (SystemLoader.IsWindows) return new[] { "Tolvex.dll" };
            return new[] { "libTolvex.so." + SonameMajor, "libTolvex.so" };
        }

        /// <summary>The runtime identifier of this process, as NuGet names the folders under runtimes/.</summary>
        internal static string RuntimeIdentifier()
        {
            string bits = IntPtr.Size == 8 ? "x64" : "x86";
            return (SystemLoader.IsWindows ? "win-" : "linux-") + bits;
        }

        /// <summary>
        /// The explicit path if given, else TOLVEX_LIBRARY if set (each alone), else
        /// the assembly's folder and its runtimes/RID/native, then the system's
        /// search by name.
        /// </summary>
        internal static NativeMethods Load(string explicitPath, out string source)
        {
            var tried = new List<string>();
            var files = new List<KeyValuePair<string, string>>();
            bool systemSearch = false;
            string fromEnvironment = Environment.GetEnvironmentVariable("TOLVEX_LIBRARY");
            if (explicitPath != null)
            {
                files.Add(new KeyValuePair<string, string>(explicitPath, "given path"));
            }
            else if (!string.IsNullOrEmpty(fromEnvironment))
            {
                files.Add(new KeyValuePair<string, string>(fromEnvironment, "TOLVEX_LIBRARY"));
            }
            else
            {
                foreach (string folder in PackageFolders())
                {
                    foreach (string name in FileNames())
                    {
                        files.Add(new KeyValuePair<string, string>(Path.Combine(folder, name), "package folder"));
                    }
                }
                systemSearch = true;
            }

            int processBits = IntPtr.Size * 8;
            foreach (var file in files)
            {
                string path = file.Key;
                if (!File.Exists(path))
                {
                    tried.Add(path + " (" + file.Value + "): no such file");
                    continue;
                }
                int fileBits = BinaryBits(path);
                if (fileBits != 0 && fileBits != processBits)
                {
                    tried.Add(path + " (" + file.Value + "): a " + fileBits + "-bit library, this process is " + processBits + "-bit");
                    continue;
                }
                NativeMethods bound = TryBind(Path.GetFullPath(path), file.Value, tried);
                if (bound != null)
                {
                    source = Path.GetFullPath(path);
                    return bound;
                }
            }
            if (systemSearch)
            {
                foreach (string name in FileNames())
                {
                    NativeMethods bound = TryBind(name, "system search, " + processBits + "-bit", tried);
                    if (bound != null)
                    {
                        source = name;
                        return bound;
                    }
                }
            }
            throw new TolvexLibraryNotFoundException(
                "the Tolvex library was not found; tried:" + Environment.NewLine + "  "
                + string.Join(Environment.NewLine + "  ", tried.ToArray()) + Environment.NewLine
                + "Set TOLVEX_LIBRARY to the library file or call TolvexLibrary.UseLibrary(path).");
        }

        private static IEnumerable<string> PackageFolders()
        {
            var seen = new HashSet<string>(StringComparer.Ordinal);
            var bases = new List<string>();
            string location = typeof(NativeLibraryFile).Assembly.Location;
            if (!string.IsNullOrEmpty(location)) bases.Add(Path.GetDirectoryName(location));
            bases.Add(AppDomain.CurrentDomain.BaseDirectory);
            foreach (string folder in bases)
            {
                if (string.IsNullOrEmpty(folder)) continue;
                string full = Path.GetFullPath(folder);
                foreach (string candidate in new[] { full, Path.Combine(Path.Combine(Path.Combine(full, "runtimes"), RuntimeIdentifier()), "native") })
                {
                    if (seen.Add(candidate)) yield return candidate;
                }
            }
        }

        private static NativeMethods TryBind(string file, string origin, List<string> tried)
        {
            string error;
            IntPtr handle = SystemLoader.Load(file, out error);
            if (handle == IntPtr.Zero)
            {
                tried.Add(file + " (" + origin + "): " + error);
                return null;
            }
            var missing = new List<string>();
            NativeMethods bound = Bind(handle, file, missing);
            if (missing.Count > 0)
            {
                tried.Add(file + " (" + origin + "): not the Tolvex library: it lacks " + string.Join(", ", missing.ToArray()));
                return null;
            }
            return bound;
        }

        /// <summary>
        /// Every field of NativeMethods bound to its export. A legacy export that
        /// is missing goes into <paramref name="missing"/>; a missing extension
        /// export becomes a delegate that throws EntryPointNotFoundException.
        /// </summary>
        internal static NativeMethods Bind(IntPtr handle, string file, List<string> missing)
        {
            var methods = new NativeMethods();
            foreach (FieldInfo field in Exports())
            {
                string name = ExportName(field, SystemLoader.IsWindows);
                IntPtr address = SystemLoader.Symbol(handle, name);
                Delegate function;
                if (address != IntPtr.Zero)
                {
                    function = Marshal.GetDelegateForFunctionPointer(address, field.FieldType);
                }
                else if (name.StartsWith(ExtensionPrefix, StringComparison.Ordinal))
                {
                    function = Missing(field.FieldType, file + " has no export " + name + " (a Tolvex library older than this package)");
                }
                else
                {
                    missing.Add(name);
                    continue;
                }
                field.SetValue(methods, function);
            }
            return methods;
        }

        /// <summary>The export fields of NativeMethods, in the order declared.</summary>
        internal static IEnumerable<FieldInfo> Exports()
        {
            foreach (FieldInfo field in typeof(NativeMethods).GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
            {
                if (field.IsDefined(typeof(ExportAttribute), false)) yield return field;
            }
        }

        /// <summary>The name an export field is bound by: the Windows name on Windows (x86 and x64), the ELF name elsewhere.</summary>
        internal static string ExportName(FieldInfo field, bool windows)
        {
            var export = (ExportAttribute)field.GetCustomAttributes(typeof(ExportAttribute), false)[0];
            return windows ? export.WindowsName : export.ElfName;
        }

        private static Delegate Missing(Type delegateType, string message)
        {
            MethodInfo invoke = delegateType.GetMethod("Invoke");
            var parameters = new List<ParameterExpression>();
            foreach (ParameterInfo parameter in invoke.GetParameters())
            {
                parameters.Add(Expression.Parameter(parameter.ParameterType, parameter.Name));
            }
            ConstructorInfo create = typeof(EntryPointNotFoundException).GetConstructor(new[] { typeof(string) });
            Expression body = Expression.Throw(Expression.New(create, Expression.Constant(message)), invoke.ReturnType);
            return Expression.Lambda(delegateType, body, parameters).Compile();
        }

        /// <summary>32 or 64 for an ELF or PE file, 0 when its header says neither.</summary>
        internal static int BinaryBits(string path)
        {
            try
            {
                using (var stream = File.OpenRead(path))
                {
                    var head = new byte[64];
                    int read = stream.Read(head, 0, head.Length);
                    if (read > 4 && head[0] == 0x7F && head[1] == (byte)'E' && head[2] == (byte)'L' && head[3] == (byte)'F')
                    {
                        return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
                    }
                    if (read == 64 && head[0] == (byte)'M' && head[1] == (byte)'Z')
                    {
                        int offset = BitConverter.ToInt32(head, 0x3C);
                        if (offset < 0 || offset > stream.Length - 6) return 0;
                        stream.Seek(offset, SeekOrigin.Begin);
                        var pe = new byte[6];
                        if (stream.Read(pe, 0, 6) != 6 || pe[0] != (byte)'P' || pe[1] != (byte)'E' || pe[2] != 0 || pe[3] != 0) return 0;
                        int machine = pe[4] | (pe[5] << 8);
                        switch (machine)
                        {
                            case 0x14C: case 0x1C4: return 32;
                            case 0x8664: case 0xAA64: return 64;
                        }
                    }
                }
            }
            catch (IOException)
            {
            }
            catch (UnauthorizedAccessException)
            {
            }
            return 0;
        }
    }
}
