namespace Tolvex
{
    /// <summary>The AD board's settings as it reports them ("r" CR).</summary>
    public struct AdStatus
    {
        /// <summary>A status.</summary>
        /// <param name="offsetBinary">Whether readings are offset binary.</param>
        /// <param name="scanSpeed">The scan speed, 0..255.</param>
        /// <param name="timingFactor">The timing factor (the channel interval), 1..255.</param>
        /// <param name="samples">The samples averaged into each reading.</param>
        public AdStatus(bool offsetBinary, int scanSpeed, int timingFactor, int samples)
            : this()
        {
            OffsetBinary = offsetBinary;
            ScanSpeed = scanSpeed;
            TimingFactor = timingFactor;
            Samples = samples;
        }

        /// <summary>Whether readings are offset binary (0..65535) instead of signed.</summary>
        public bool OffsetBinary { get; private set; }

        /// <summary>The scan speed, 0..255.</summary>
        public int ScanSpeed { get; private set; }

        /// <summary>The timing factor (the channel interval), 1..255.</summary>
        public int TimingFactor { get; private set; }

        /// <summary>The samples averaged into each reading.</summary>
        public int Samples { get; private set; }

        /// <summary>The four fields, as "offset binary 1, scan speed 0, timing factor 1, samples 1".</summary>
        /// <returns>The status as text.</returns>
        public override string ToString()
        {
            return "offset binary " + (OffsetBinary ? 1 : 0) + ", scan speed " + ScanSpeed + ", timing factor " + TimingFactor + ", samples " + Samples;
        }
    }
}
