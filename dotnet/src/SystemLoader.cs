using System;
using System.ComponentModel;
using System.Runtime.InteropServices;

namespace Tolvex
{
    /// <summary>
    /// The system's loader: LoadLibraryW and GetProcAddress on Windows, dlopen
    /// and dlsym elsewhere. (.NET Framework has no NativeLibrary class.)
    /// </summary>
    internal static class SystemLoader
    {
        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>The handle of the loaded file, or IntPtr.Zero with the system's reason.</summary>
        internal static IntPtr Load(string file, out string error)
        {
            error = null;
            if (IsWindows)
            {
                IntPtr handle = Kernel32.LoadLibraryW(file);
                if (handle == IntPtr.Zero)
                {
                    int code = Marshal.GetLastWin32Error();
                    error = code == ErrorBadExeFormat
                        ? "not a DLL for a " + (IntPtr.Size * 8) + "-bit process"
                        : new Win32Exception(code).Message + " (error " + code + ")";
                }
                return handle;
            }
            IntPtr library = Dl.Open(file, out error);
            return library;
        }

        /// <summary>The address of an export, IntPtr.Zero when the file has none of that name.</summary>
        internal static IntPtr Symbol(IntPtr handle, string name)
        {
            return IsWindows ? Kernel32.GetProcAddress(handle, name) : Dl.Symbol(handle, name);
        }

        private const int ErrorBadExeFormat = 193;

        private static class Kernel32
        {
            [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true, ExactSpelling = true)]
            internal static extern IntPtr LoadLibraryW(string fileName);

            [DllImport("kernel32.dll", CharSet = CharSet.Ansi, SetLastError = true, ExactSpelling = true, BestFitMapping = false)]
            internal static extern IntPtr GetProcAddress(IntPtr module, string procName);
        }

        // dlopen lives in libdl.so.2 up to glibc 2.33 and in libc.so.6 from 2.34
        // (where libdl.so.2 remains as a stub); either serves.
        private static class Dl
        {
            private const int RtldNow = 2;
            private static bool useLibc;

            internal static IntPtr Open(string file, out string error)
            {
                IntPtr handle;
                try
                {
                    handle = useLibc ? Libc.dlopen(file, RtldNow) : LibDl.dlopen(file, RtldNow);
                }
                catch (DllNotFoundException)
                {
                    useLibc = true;
                    handle = Libc.dlopen(file, RtldNow);
                }
                error = null;
                if (handle == IntPtr.Zero)
                {
                    IntPtr text = useLibc ? Libc.dlerror() : LibDl.dlerror();
                    error = text == IntPtr.Zero ? "dlopen failed" : Marshal.PtrToStringAnsi(text);
                }
                return handle;
            }

            internal static IntPtr Symbol(IntPtr handle, string name)
            {
                return useLibc ? Libc.dlsym(handle, name) : LibDl.dlsym(handle, name);
            }
        }

        private static class LibDl
        {
            [DllImport("libdl.so.2", CharSet = CharSet.Ansi, BestFitMapping = false)]
            internal static extern IntPtr dlopen(string fileName, int flags);

            [DllImport("libdl.so.2", CharSet = CharSet.Ansi, BestFitMapping = false)]
            internal static extern IntPtr dlsym(IntPtr handle, string symbol);

            [DllImport("libdl.so.2")]
            internal static extern IntPtr dlerror();
        }

        private static class Libc
        {
            [DllImport("libc.so.6", CharSet = CharSet.Ansi, BestFitMapping = false)]
            internal static extern IntPtr dlopen(string fileName, int flags);

            [DllImport("libc.so.6", CharSet = CharSet.Ansi, BestFitMapping = false)]
            internal static extern IntPtr dlsym(IntPtr handle, string symbol);

            [DllImport("libc.so.6")]
            internal static extern IntPtr dlerror();
        }
    }
}
