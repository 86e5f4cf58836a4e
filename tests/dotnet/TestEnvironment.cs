using System;
using System.IO;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>
    /// What the test run is given (tests/dotnet/run-nunit.sh sets it): the
    /// library (TOLVEX_LIBRARY, which the package loads), the simulator
    /// program (TOLVEX_SIM), the source tree (TOLVEX_SOURCE_DIR) and a folder
    /// of its own (TOLVEX_TEST_WORK).
    /// </summary>
    internal static class TestEnvironment
    {
        private static string work;

        internal static string Required(string variable)
        {
            string value = Environment.GetEnvironmentVariable(variable);
            if (string.IsNullOrEmpty(value) || !(File.Exists(value) || Directory.Exists(value)))
            {
                Assert.Fail(variable + " must name the built file or folder (tests/dotnet/run-nunit.sh sets it); got \"" + value + "\"");
            }
            return value;
        }

        internal static string SourceDir
        {
            get { return Required("TOLVEX_SOURCE_DIR"); }
        }

        internal static string SourceFile(params string[] parts)
        {
            string path = SourceDir;
            foreach (string part in parts) path = Path.Combine(path, part);
            return path;
        }

        /// <summary>A folder for this run's files (simulator logs, outputs).</summary>
        internal static string WorkFolder
        {
            get
            {
                if (work == null)
                {
                    string root = Environment.GetEnvironmentVariable("TOLVEX_TEST_WORK");
                    if (string.IsNullOrEmpty(root)) root = Path.GetTempPath();
                    work = Path.Combine(root, "run-" + Guid.NewGuid().ToString("N"));
                    Directory.CreateDirectory(work);
                }
                return work;
            }
        }

        /// <summary>The folder of the test assembly, where Tolvex.Net.dll and the example program lie.</summary>
        internal static string BinFolder
        {
            get { return Path.GetDirectoryName(typeof(TestEnvironment).Assembly.Location); }
        }
    }
}
