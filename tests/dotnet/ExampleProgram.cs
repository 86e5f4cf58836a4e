using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>The C# examples (TolvexExamples.exe) run under mono as a user runs them: a process of their own.</summary>
    internal static class ExampleProgram
    {
        internal sealed class Outcome
        {
            internal int ExitCode;
            internal string Output;
            internal string Errors;

            internal string[] Lines
            {
                get { return Output.Replace("\r", "").Split(new[] { '\n' }, System.StringSplitOptions.RemoveEmptyEntries); }
            }
        }

        internal static string Path
        {
            get { return System.IO.Path.Combine(TestEnvironment.BinFolder, "TolvexExamples.exe"); }
        }

        /// <summary>Runs a program under mono; environment entries with a null value are removed.</summary>
        internal static Outcome Run(string program, IDictionary<string, string> environment, params string[] args)
        {
            var start = new ProcessStartInfo("mono", string.Join(" ", new[] { program }.Concat(args).Select(Quote)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            if (environment != null)
            {
                foreach (var entry in environment)
                {
                    if (entry.Value == null) start.EnvironmentVariables.Remove(entry.Key);
                    else start.EnvironmentVariables[entry.Key] = entry.Value;
                }
            }
            using (Process process = Process.Start(start))
            {
                var errors = process.StandardError.ReadToEndAsync();
                string output = process.StandardOutput.ReadToEnd();
                Assert.IsTrue(process.WaitForExit(60000), "the program did not end in 60 s");
                return new Outcome { ExitCode = process.ExitCode, Output = output, Errors = errors.Result };
            }
        }

        internal static Outcome Run(params string[] args)
        {
            return Run(Path, null, args);
        }

        private static string Quote(string argument)
        {
            if (argument.Length > 0 && argument.IndexOfAny(new[] { ' ', '"', '\\', '\'', '*', '?' }) < 0) return argument;
            return "\"" + argument.Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
        }
    }
}
