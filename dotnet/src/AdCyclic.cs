namespace Tolvex
{
    /// <summary>The AD board's cyclic setting: two digits 0..15.</summary>
    public struct AdCyclic
    {
        /// <summary>A setting of two digits.</summary>
        /// <param name="first">The first digit.</param>
        /// <param name="second">The second digit.</param>
        public AdCyclic(int first, int second)
            : this()
        {
            First = first;
            Second = second;
        }

        /// <summary>The first digit.</summary>
        public int First { get; private set; }

        /// <summary>The second digit.</summary>
        public int Second { get; private set; }

        /// <summary>The two digits, as "5,3".</summary>
        /// <returns>The digits joined by a comma.</returns>
        public override string ToString()
        {
            return First + "," + Second;
        }
    }
}
