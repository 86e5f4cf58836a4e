namespace Tolvex
{
    /// <summary>What the serial device behind the network module's pins gave back.</summary>
    public struct PinReading
    {
        /// <summary>A reading.</summary>
        /// <param name="value">The device's value, 0..127.</param>
        /// <param name="status">The device's status: 0, 1, 7, 31 or 127.</param>
        public PinReading(int value, int status)
            : this()
        {
            Value = value;
            Status = status;
        }

        /// <summary>The device's value, 0..127.</summary>
        public int Value { get; private set; }

        /// <summary>The device's status: 0, 1, 7, 31 or 127.</summary>
        public int Status { get; private set; }

        /// <summary>The value and status, as "value 85, status 7".</summary>
        /// <returns>The reading as text.</returns>
        public override string ToString()
        {
            return "value " + Value + ", status " + Status;
        }
    }
}
